// The dialogs' QtTest classes, run one after another under the offscreen platform.
#include <QObject>
#include <memory>

#include "qt_test_main.h"

std::unique_ptr<QObject> MakePropertyDialogsTest();
std::unique_ptr<QObject> MakeSettingsDialogsTest();
std::unique_ptr<QObject> MakeMainWindowDialogsTest();

int main(int argc, char** argv) {
    return tb::test::RunQtTests(argc, argv,
                                {MakePropertyDialogsTest, MakeSettingsDialogsTest, MakeMainWindowDialogsTest});
}

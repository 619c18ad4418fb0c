// The dialogs' QtTest classes, run one after another under the offscreen platform.
#include <QApplication>
#include <QTest>
#include <clocale>
#include <memory>
#include <vector>

std::unique_ptr<QObject> MakePropertyDialogsTest();
std::unique_ptr<QObject> MakeSettingsDialogsTest();
std::unique_ptr<QObject> MakeMainWindowDialogsTest();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    int failed = 0;
    for (auto make : {MakePropertyDialogsTest, MakeSettingsDialogsTest, MakeMainWindowDialogsTest})
        failed += QTest::qExec(make().get(), argc, argv);
    return failed;
}

/*
 * Hands the two dialog test factories to the shared Qt test runner.
 */
#include "dialog_tests.h"
#include "qt_test_main.h"

int main(int argc, char** argv) {
    return tb::test::RunQtTests(argc, argv, {MakeFtpDialogsTest, MakeToolDialogsTest});
}

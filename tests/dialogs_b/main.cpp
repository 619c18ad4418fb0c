#include <QApplication>
#include <QMetaMethod>
#include <QTest>
#include <clocale>

#include "dialog_tests.h"

namespace {

// Test functions named on the command line (arguments that are not options).
QStringList NamedFunctions(int argc, char** argv) {
    QStringList names;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') names << QString::fromLocal8Bit(argv[i]).section(QLatin1Char(':'), 0, 0);
    }
    return names;
}

bool HasAny(const QObject& test, const QStringList& names) {
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (names.contains(QString::fromLatin1(meta->method(i).name()))) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The map views run the browser, which cannot sandbox itself here.
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList names = NamedFunctions(argc, argv);
    int failed = 0;
    for (auto make : {MakeFtpDialogsTest, MakeToolDialogsTest}) {
        std::unique_ptr<QObject> test = make();
        // Functions named for one class are not looked for in the others.
        if (!names.isEmpty() && !HasAny(*test, names)) continue;
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}

// The main() of the window test programs: the offscreen platform, a browser
// that runs without its sandbox, Qt's own texts in Japanese as the program
// loads them, and the test classes one after another. When test functions are
// named on the command line, only the classes that have one of them run.
// Header only: the core tests that share this folder do not link Qt.
#pragma once

#include <QApplication>
#include <QMetaMethod>
#include <QTest>
#include <clocale>
#include <initializer_list>
#include <memory>

#include "app/main/qt_translations.h"
#include "platform/i18n.h"
#include "test_support.h"

namespace tb::test {

using QtTestFactory = std::unique_ptr<QObject> (*)();

inline int RunQtTests(int argc, char** argv, std::initializer_list<QtTestFactory> tests) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The map views run the browser, which cannot sandbox itself here.
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Pictures of the windows for a look by eye come in the locale's language
    // (LANG=en_US.UTF-8 for the English ones); the checks run in Japanese.
    if (!qEnvironmentVariableIsEmpty("TRAILBOOK_SCREENSHOTS"))
        SetLanguage(LanguageFromEnvironment(), (ProgramDir() / "locale").string());
    app::InstallQtTranslations(app);

    QStringList names;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') names << QString::fromLocal8Bit(argv[i]).section(QLatin1Char(':'), 0, 0);
    }
    auto hasAny = [&names](const QObject& test) {
        const QMetaObject* meta = test.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (names.contains(QString::fromLatin1(meta->method(i).name()))) return true;
        }
        return false;
    };
    int failed = 0;
    for (QtTestFactory make : tests) {
        std::unique_ptr<QObject> test = make();
        // Functions named for one class are not looked for in the others.
        if (tests.size() > 1 && !names.isEmpty() && !hasAny(*test)) continue;
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}

}  // namespace tb::test

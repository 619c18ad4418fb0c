/*
 * Starts the program: it sets up the tile scheme and caches, the numeric locale, the language and
 * the translations. It then decides from the command line whether a document is to be opened and
 * hands that document to an already running instance when there is one. Otherwise it builds the
 * main window, opens the document behind a splash window, and listens for documents handed over
 * later.
 */
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineProfile>
#include <clocale>
#include <cstdlib>

#include "app/main/main_window.h"
#include "app/dialogs/opening_window.h"
#include "app/main/qt_translations.h"
#include "app/main/single_instance.h"
#include "app/main/texts.h"
#include "app/editor/editor_map_tiles.h"
#include "app/web/page_texts.h"
#include "app/web/tile_scheme.h"
#include "platform/folders.h"
#include "shell/window_controls.h"

int main(int argc, char** argv) {
    // Qt needs this attribute set before the QApplication object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // for the embedded browsers
    tb::app::RegisterTileScheme();
    QApplication app(argc, argv);
    tb::app::InstallTileCache(QWebEngineProfile::defaultProfile());
    tb::app::InstallEditorMapTiles();
    // Qt takes the user's locale; numbers in files and lists keep ".".
    std::setlocale(LC_NUMERIC, "C");
    tb::SetLanguageFromEnvironment();
    tb::app::InstallPageTexts(QWebEngineProfile::defaultProfile(), tb::ProgramFolder());
    QApplication::setApplicationName(tb::app::TrQ("トレイルブック"));
    tb::app::InstallQtTranslations(app);
    QApplication::setApplicationVersion(QString::fromUtf8(tb::kProgramVersion));

    // Exactly one argument naming a ".tbk" document (any case) opens it; any
    // other command line is ignored.
    const QStringList args = QApplication::arguments();
    QString document;
    // The suffix check ignores case, so Trip.TBK and trip.tbk both open.
    if (args.size() == 2 && QFileInfo(args[1]).suffix().toLower() == QStringLiteral("tbk")) {
        document = QFileInfo(args[1]).absoluteFilePath();
    }

    // The socket name comes from the environment; when the variable is unset, the name is empty.
    tb::app::SingleInstance instance(QString::fromLocal8Bit(qgetenv("TRAILBOOK_INSTANCE_SOCKET")));
    switch (instance.Begin(document)) {
        case tb::app::SingleInstance::Start::HandedOver:
            return 0;
        case tb::app::SingleInstance::Start::HandOffFailed: {
            QMessageBox box(QMessageBox::Critical, tb::app::TrQ("確認"),
                            tb::app::TrQ(tb::kAlreadyRunningMessage), QMessageBox::Ok);
            box.exec();
            return 1;
        }
        case tb::app::SingleInstance::Start::First:
            break;
    }

    tb::app::TMainForm window;
    if (!document.isEmpty()) {
        tb::app::TOpeningWindowForm splash(window.ui());
        splash.show();
        // Lets the splash paint before the long open while keeping clicks and keys from reaching
        // the unfinished window.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        window.OpenDocument(document.toUtf8().toStdString(), &splash);
        splash.hide();
    }
    QObject::connect(
        &instance, &tb::app::SingleInstance::handedOver, &window,
        [&window](const QString& path) {
            // An empty path only brings this window to the front.
            if (path.isEmpty()) {
                if (window.isMinimized()) window.showNormal();
                window.raise();
                window.activateWindow();
            } else {
                window.OpenHandedOver(path.toUtf8().toStdString());
            }
        },
        Qt::QueuedConnection);
    window.show();

    // For screenshots and smoke tests: close by itself after the given milliseconds.
    if (const char* ms = std::getenv("TRAILBOOK_AUTOCLOSE_MS"); ms && *ms) {
        // A value that is not a number gives 0 from atoi, so the window closes as soon as the loop
        // runs.
        QTimer::singleShot(std::atoi(ms), &window, [&window] { window.CloseWithoutAsking(); });
    }
    return app.exec();
}

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdlib>

#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("トレイルブック"));
    QApplication::setApplicationVersion(QStringLiteral("2.84"));

    tb::app::MainWindow window;
    window.show();

    // Exactly one argument naming a ".tbk" document (any case) opens it; any
    // other command line is ignored.
    const QStringList args = QApplication::arguments();
    if (args.size() == 2 && QFileInfo(args[1]).suffix().toLower() == QStringLiteral("tbk")) {
        window.OpenDocument(args[1].toUtf8().toStdString());
    }

    // For screenshots and smoke tests: close by itself after the given milliseconds.
    if (const char* ms = std::getenv("TRAILBOOK_AUTOCLOSE_MS"); ms && *ms) {
        QTimer::singleShot(std::atoi(ms), &app, &QApplication::quit);
    }
    return app.exec();
}

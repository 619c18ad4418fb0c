#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("トレイルブック"));
    QApplication::setApplicationVersion(QStringLiteral("2.84"));

    tb::app::MainWindow window;
    window.show();

    // For screenshots and smoke tests: close by itself after the given milliseconds.
    if (const char* ms = std::getenv("TRAILBOOK_AUTOCLOSE_MS"); ms && *ms) {
        QTimer::singleShot(std::atoi(ms), &app, &QApplication::quit);
    }
    return app.exec();
}

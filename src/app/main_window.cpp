#include "app/main_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

namespace tb::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("トレイルブック - 新規ツアー"));
    resize(1024, 720);
    auto* placeholder = new QLabel(QStringLiteral("ツアーにデータがありません。"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    ui_ = std::make_unique<QtUserInterface>(this);
    ui_->SetStatusText(3, "未保存");
    // Centre in the screen's work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

MainWindow::~MainWindow() = default;

}  // namespace tb::app

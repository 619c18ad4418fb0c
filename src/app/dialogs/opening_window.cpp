/*
 * A frameless splash window with a banner drawn in code, the version, a text and a progress bar,
 * centred on the primary screen. The progress calls drive that bar. ProcessEvents lets the window
 * repaint during startup work while leaving user input unhandled.
 */
#include "app/dialogs/opening_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/window_controls.h"
#include "app/main/texts.h"

namespace tb::app {

TOpeningWindowForm::TOpeningWindowForm(UserInterface& messages)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), messages_(messages) {
    setObjectName(QStringLiteral("OpeningWindowForm"));
    setFixedSize(340, 200);
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    // The banner is painted into a pixmap: a filled polygon along the bottom edge, with the title
    // right-aligned in the top 40 pixels.
    QPixmap banner(316, 70);
    banner.fill(QColor(238, 244, 234));
    {
        QPainter p(&banner);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(91, 140, 62));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF(
            {QPointF(0, 70), QPointF(90, 18), QPointF(150, 50), QPointF(210, 8), QPointF(316, 70)}));
        p.setPen(QColor(47, 74, 34));
        QFont f = p.font();
        f.setPointSize(16);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 316, 40), Qt::AlignRight | Qt::AlignVCenter,
                   TrQ("トレイルブック "));
    }
    picture->setPixmap(banner);
    layout->addWidget(picture);
    layout->addWidget(new QLabel(QStringLiteral("Version ") + QString::fromUtf8(kProgramVersion), this));
    auto* text = new QLabel(TrQ(kSplashText), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    // Centred on the primary screen's full geometry; if there is no screen, the window keeps its
    // default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

void TOpeningWindowForm::SetProgressRange(int minimum, int maximum) {
    progress_->setRange(minimum, maximum);
}

void TOpeningWindowForm::SetProgressPosition(int position) {
    progress_->setValue(position);
}

void TOpeningWindowForm::SetProgressMarquee(bool on) {
    // A 0 to 0 range turns the bar into a busy indicator. Turning it off sets 0 to 100, not the
    // range in use before.
    progress_->setRange(0, on ? 0 : 100);
}

void TOpeningWindowForm::FinishProgress() {
    // Jumps the bar to its maximum, whatever position it had.
    progress_->setValue(progress_->maximum());
}

void TOpeningWindowForm::ProcessEvents() {
    // User input events are skipped, so clicks and keys are not handled while startup work calls
    // this.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tb::app

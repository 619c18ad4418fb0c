// Helpers of the dialog tests: boxes scripted by a recording interface, and
// modal dialogs driven from a timer while their own loop runs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace tb::test {

// Calls work on the first modal dialog of type D that comes up within five
// seconds (the caller then runs the command that opens it).
template <class D>
void WhenModal(std::function<void(D&)> work) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, work] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            work(*d);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start();
}

// With TRAILBOOK_SCREENSHOTS=<folder>, a picture of the dialog for a look
// by eye (not compared).
inline void Snapshot(QWidget& dialog, const QString& name) {
    const QString shots = qEnvironmentVariable("TRAILBOOK_SCREENSHOTS");
    if (shots.isEmpty()) return;
    dialog.adjustSize();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    dialog.grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The spin box's text as a user would leave it.
inline void TypeIntoSpin(QSpinBox* box, const QString& text) {
    auto* edit = box->findChild<QLineEdit*>();
    edit->setText(text);
}

}  // namespace tb::test

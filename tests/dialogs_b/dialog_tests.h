// The tool dialogs' QtTest classes, run one after another by main.cpp.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QObject;

std::unique_ptr<QObject> MakeFtpDialogsTest();
std::unique_ptr<QObject> MakeToolDialogsTest();

// Runs work once the next modal dialog is shown (inside its exec loop);
// work closes it.
// closeAfter false: work closes it later by itself.
inline void WhenModal(std::function<void(QDialog*)> work, int attempts = 200, bool closeAfter = true) {
    QTimer::singleShot(10, [work = std::move(work), attempts, closeAfter]() mutable {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            work(d);
            // A failed check returns early: the dialog must not stay open.
            if (closeAfter && d->isVisible()) d->done(QDialog::Rejected);
        } else if (attempts > 0) {
            WhenModal(std::move(work), attempts - 1, closeAfter);
        }
    });
}

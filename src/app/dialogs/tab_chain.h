// Tab order in reading order for a dialog's controls.
#pragma once

#include <QWidget>
#include <initializer_list>

namespace tb::app {

inline void TabChain(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

}  // namespace tb::app

#pragma once

#include <QMainWindow>
#include <memory>

#include "app/qt_user_interface.h"

namespace tb::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    UserInterface& ui() { return *ui_; }

  private:
    std::unique_ptr<QtUserInterface> ui_;
};

}  // namespace tb::app

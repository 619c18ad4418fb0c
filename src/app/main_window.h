#pragma once

#include <QMainWindow>
#include <memory>

#include "app/qt_user_interface.h"
#include "storage/core_form.h"

class QTabWidget;
class QTreeWidget;

namespace tb::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    UserInterface& ui() { return *ui_; }
    TCoreForm& hub() { return *hub_; }

    // Opens a tour document given on the command line.
    bool OpenDocument(const std::string& path);
    // Window caption from the document's file name.
    void UpdateCaption();
    // Rebuilds the three lists and the counts in the tab captions.
    void RefreshLists();

  private:
    std::unique_ptr<TCoreForm> hub_;
    std::unique_ptr<QtUserInterface> ui_;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* waypointList_ = nullptr;
    QTreeWidget* routeList_ = nullptr;
    QTreeWidget* trackList_ = nullptr;
};

}  // namespace tb::app

// TCreateCourseDialog ("コース作成") and TEditOnMapDialog ("地図上で修正"):
// the two browser map views around the local map pages.
#pragma once

#include <QDialog>
#include <string>

#include "editor/map_views.h"

class QPushButton;
class QWebEngineView;

namespace tb::app {

class WebMapHost;

// The browser, the page it loads once the view is on screen, and the buttons.
class MapViewDialog : public QDialog {
    Q_OBJECT
  public:
    WebMapHost& Host() const { return *host_; }
    bool PageReady() const { return pageReady_; }

  protected:
    MapViewDialog(const char* name, const QString& caption, const QString& acceptText, UserInterface& ui,
                  QWidget* parent);
    // Shows the view, loads the page and, once it is ready, calls filled.
    int RunPage(const std::filesystem::path& page, std::function<void()> filled = {});
    virtual void Confirm() = 0;

    UserInterface& ui_;
    bool pageReady_ = false;

  private:
    QWebEngineView* view_ = nullptr;
    WebMapHost* host_ = nullptr;
};

class TCreateCourseDialog : public MapViewDialog {
    Q_OBJECT
  public:
    TCreateCourseDialog(UserInterface& ui, QWidget* parent = nullptr);
    // True when the document's lists were extended.
    bool Run(const std::string& programFolder, TourDocument& document);

  private:
    void Confirm() override;
    TourDocument* document_ = nullptr;
};

class TEditOnMapDialog : public MapViewDialog {
    Q_OBJECT
  public:
    TEditOnMapDialog(UserInterface& ui, QWidget* parent = nullptr);
    // True when the objects were changed in place.
    bool Run(const std::string& programFolder, EditMode mode, EditTargets targets, const TBoundingBox& bounds,
             const TPreference& preference);

  private:
    void Confirm() override;
    EditMode mode_ = EditMode::Waypoints;
    EditTargets targets_;
    TPreference preference_;
};

}  // namespace tb::app

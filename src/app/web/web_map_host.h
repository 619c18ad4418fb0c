// The browser control of the two map views: Qt WebEngine behind the core's
// MapPageHost, with the page's scripts run synchronously (the window's
// events keep running meanwhile).
#pragma once

#include <QObject>
#include <QVariant>

#include "editor/map_views.h"

class QWebEngineView;

namespace tb::app {

// A whole map's worth of objects in one script may take a while on a slow machine.
inline constexpr int kPageScriptLimitMs = 60000;

class WebMapHost : public QObject, public MapPageHost {
    Q_OBJECT
  public:
    WebMapHost(QWebEngineView* view, UserInterface& ui, QObject* parent = nullptr);

    void Open(const std::filesystem::path& page) override;
    bool Busy() override { return loading_; }
    int ReadyState() override;
    void Sleep(int ms) override;
    std::int64_t NowMs() override;
    void Run(const std::string& script) override;
    std::optional<std::vector<std::string>> RunForTexts(const std::string& script) override;

    // Runs a script and waits for its value (invalid after the time limit).
    QVariant Evaluate(const QString& script, int timeoutMs = kPageWaitLimitMs);

  private:
    QWebEngineView* view_;
    UserInterface& ui_;
    bool loading_ = false;
};

}  // namespace tb::app

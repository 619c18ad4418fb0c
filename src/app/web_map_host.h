// The browser control of the two map views: Qt WebEngine behind the core's
// MapPageHost, with the page's script functions called synchronously.
#pragma once

#include <QObject>
#include <QVariant>

#include "editor/map_views.h"

class QWebEngineView;

namespace tb::app {

class WebMapHost : public QObject, public MapPageHost {
    Q_OBJECT
  public:
    WebMapHost(QWebEngineView* view, UserInterface& ui, QObject* parent = nullptr);

    void Open(const std::filesystem::path& page) override;
    bool Busy() override { return loading_; }
    int ReadyState() override;
    void Sleep(int ms) override;
    std::int64_t NowMs() override;
    int CallCount(const std::string& function) override;
    std::string CallItem(const std::string& function, int index) override;
    void Run(const std::string& statement) override;

    // Runs a script and waits for its value (invalid after the time limit).
    QVariant Evaluate(const QString& script, int timeoutMs = kPageWaitLimitMs);

  private:
    QWebEngineView* view_;
    UserInterface& ui_;
    bool loading_ = false;
};

}  // namespace tb::app

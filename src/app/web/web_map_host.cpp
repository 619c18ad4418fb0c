/*
 * Shows the map pages in a Qt WebEngine view and makes the view's asynchronous calls look
 * synchronous to the core. The constructor keeps loading_ in step with the view's loadStarted and
 * loadFinished signals, and Busy reports that flag. Evaluate runs a script and spins a nested
 * event loop until the value arrives or the time limit ends. ReadyState, Run and RunForTexts are
 * all built on Evaluate. Sleep waits in the same way, so the window's events keep being handled
 * while the core polls.
 */
#include "app/web/web_map_host.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>

#include "platform/ui.h"

namespace tb::app {

WebMapHost::WebMapHost(QWebEngineView* view, UserInterface& ui, QObject* parent)
    : QObject(parent), view_(view), ui_(ui) {
    // The map pages are local files whose tiles come from the web.
    view_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    connect(view_, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool) { loading_ = false; });
}

void WebMapHost::Open(const std::filesystem::path& page) {
    // Set before load() so that a Busy() check made right after Open already reports a load, even
    // though loadStarted has not yet been delivered.
    loading_ = true;
    view_->load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

int WebMapHost::ReadyState() {
    // An unknown state, or the invalid value left when the one-second limit passes, falls through
    // to 0.
    const QString state = Evaluate(QStringLiteral("document.readyState"), 1000).toString();
    if (state == QLatin1String("complete")) return 4;
    if (state == QLatin1String("interactive")) return 3;
    if (state == QLatin1String("loading")) return 1;
    return 0;
}

void WebMapHost::Sleep(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // The timer's loop has already served events; this lets the interface run its own pending work
    // before the caller polls again.
    ui_.ProcessEvents();
}

std::int64_t WebMapHost::NowMs() {
    using namespace std::chrono;
    // A steady clock has no fixed epoch, so only differences between two NowMs values mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QVariant WebMapHost::Evaluate(const QString& script, int timeoutMs) {
    QEventLoop loop;
    // The answer may come after we gave up; it must not touch this frame then.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    // Becomes null once the loop is destroyed, so a late callback skips quit().
    QPointer<QEventLoop> waiting(&loop);
    view_->page()->runJavaScript(script, [result, waiting](const QVariant& value) {
        *result = {true, value};
        if (waiting) waiting->quit();
    });
    // If the value is already in, there is nothing to wait for; otherwise the callback or the
    // timer, whichever comes first, ends the loop.
    if (!result->first) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result->second;
}

void WebMapHost::Run(const std::string& script) {
    Evaluate(QString::fromStdString(script), kPageScriptLimitMs);
}

std::optional<std::vector<std::string>> WebMapHost::RunForTexts(const std::string& script) {
    const QVariant value = Evaluate(QString::fromStdString(script), kPageScriptLimitMs);
    // A timeout leaves an invalid QVariant, so it lands here too; an empty list gives an empty
    // vector instead.
    if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
    const QVariantList list = value.toList();
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(list.size()));
    for (const QVariant& item : list)
        texts.push_back(item.toString().toStdString());
    return texts;
}

}  // namespace tb::app

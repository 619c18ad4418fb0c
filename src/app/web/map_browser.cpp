/*
 * Wraps either a QWebEngineView or, when web is false, a centred QLabel that only shows the URL
 * text, so callers use the same show, script and print calls with or without a browser. ShowUrl
 * records the URL and clears loaded_, and the view's loadFinished handler sets it again and
 * forwards the result as pageLoaded. All three print paths go through PrintInto, which blocks in a
 * local event loop until the asynchronous print reports back.
 */
#include "app/web/map_browser.h"

#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include "app/main/texts.h"

namespace tb::app {

MapBrowser::MapBrowser(bool web, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the browser or the placeholder fill the whole widget.
    layout->setContentsMargins(0, 0, 0, 0);
    if (web) {
        view_ = new QWebEngineView(this);
        // The preview page is a local file whose map tiles come from the web.
        view_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        view_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        // loaded_ mirrors the latest load result, and ShowUrl resets it before each load, so
        // Loaded() is false while a page is in flight.
        connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
            loaded_ = ok;
            emit pageLoaded(ok);
        });
        layout->addWidget(view_);
    } else {
        placeholder_ = new QLabel(this);
        placeholder_->setAlignment(Qt::AlignCenter);
        layout->addWidget(placeholder_);
    }
}

void MapBrowser::ShowFile(const QString& path) {
    ShowUrl(QUrl::fromLocalFile(path));
}

void MapBrowser::ShowUrl(const QUrl& url) {
    url_ = url;
    loaded_ = false;
    if (view_) {
        view_->load(url);
    } else {
        // Without a browser the URL text stands in for the page, so the label and CurrentUrl
        // agree.
        placeholder_->setText(url.toString());
    }
}

void MapBrowser::RunScript(const QString& script) {
    // The script is remembered with or without a browser, so LastScript reports it either way;
    // with a browser it runs only on the page loaded now.
    lastScript_ = script;
    if (view_) view_->page()->runJavaScript(script);
}

namespace {

// Prints the page into the printer and waits for the page to finish.
bool PrintInto(QWebEngineView* view, QPrinter* printer) {
    // QWebEngineView::print is asynchronous, so the local loop waits here for printFinished and
    // the caller's printer outlives the rendering.
    QEventLoop loop;
    bool ok = false;
    auto connection = QObject::connect(view, &QWebEngineView::printFinished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    view->print(printer);
    loop.exec();
    QObject::disconnect(connection);
    // On failure a short message is painted at the top left so the output is not blank.
    if (!ok) {
        QPainter painter;
        if (painter.begin(printer)) {
            painter.drawText(QRect(0, 0, 600, 100), Qt::AlignLeft | Qt::AlignTop,
                             TrQ("ページを印刷できませんでした。"));
        }
    }
    return ok;
}

}  // namespace

bool MapBrowser::PrintTo(QPrinter* printer) {
    // False without a browser, since there is no page to print.
    return view_ && PrintInto(view_, printer);
}

void MapBrowser::Print() {
    if (!view_) return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted) return;
    PrintInto(view_, &printer);
}

void MapBrowser::PrintPreview() {
    if (!view_) return;
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer, this);
    // The preview asks for pages through paintRequested, and each request prints the page again
    // into the preview's printer.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintInto(view_, p); });
    dialog.exec();
}

}  // namespace tb::app

// The embedded browser of the map preview (and the header page): Qt
// WebEngine, or a plain placeholder where no browser is wanted.
#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QPrinter;
class QWebEngineView;

namespace tb::app {

class MapBrowser : public QWidget {
    Q_OBJECT
  public:
    MapBrowser(bool web, QWidget* parent = nullptr);

    void ShowFile(const QString& path);
    void ShowUrl(const QUrl& url);
    QUrl CurrentUrl() const { return url_; }
    // The page's print and print-preview commands with default options.
    void Print();
    void PrintPreview();
    // Prints the page as it is into the printer; false when the page could not be printed.
    bool PrintTo(QPrinter* printer);
    // The page finished loading (true) or failed (false).
    bool Loaded() const { return loaded_; }
    // Runs a script in the page as it is now; without a browser it is only
    // remembered (LastScript).
    void RunScript(const QString& script);
    QString LastScript() const { return lastScript_; }

  signals:
    // A page finished loading: what scripts added to the last one is gone.
    void pageLoaded(bool ok);

  private:
    QWebEngineView* view_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QUrl url_;
    QString lastScript_;
    bool loaded_ = false;
};

}  // namespace tb::app

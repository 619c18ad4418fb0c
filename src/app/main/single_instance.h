// One running copy per user: the first copy listens on a local socket in the
// runtime folder; a later start hands its ".tbk" argument over and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tb::app {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Start { First, HandedOver, HandOffFailed };

    // socketPath empty: "trailbook.sock" in the user's runtime folder.
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the document (may be empty: only raise) to a running copy, or
    // becomes the running copy.
    Start Begin(const QString& document);
    QString SocketPath() const { return path_; }

  signals:
    // A later start asked for this: an empty path only raises the window.
    void handedOver(const QString& document);

  private:
    bool HandOff(const QString& document, bool& connected);
    void Accept();

    QString path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tb::app

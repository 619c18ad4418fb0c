#include "app/main/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tb::app {
namespace {

constexpr int kTimeoutMs = 3000;

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)) {
    if (path_.isEmpty()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty()) folder = QDir::tempPath();
        path_ = QDir(folder).filePath(QStringLiteral("trailbook.sock"));
    }
}

SingleInstance::~SingleInstance() = default;

// One line "OPEN <path>" (empty path: raise); the running copy answers "OK".
bool SingleInstance::HandOff(const QString& document, bool& connected) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    connected = socket.waitForConnected(kTimeoutMs);
    if (!connected) return false;
    socket.write("OPEN " + document.toUtf8() + "\n");
    if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kTimeoutMs)) return false;
    }
    return socket.readLine().trimmed() == "OK";
}

SingleInstance::Start SingleInstance::Begin(const QString& document) {
    bool connected = false;
    if (HandOff(document, connected)) return Start::HandedOver;
    if (connected) return Start::HandOffFailed;
    // Nobody answers: a socket file left by a copy that crashed is removed.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        // Another copy started at the same moment may hold it now.
        if (HandOff(document, connected)) return Start::HandedOver;
        if (connected) return Start::HandOffFailed;
        return Start::First;  // no hand-over possible; this copy runs on its own
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return Start::First;
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A peer that never ends its line is not waited for forever.
                if (socket->bytesAvailable() > 8192) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine().trimmed();
            if (!line.startsWith("OPEN")) {
                socket->abort();
                return;
            }
            socket->write("OK\n");
            socket->flush();
            socket->disconnectFromServer();
            emit handedOver(QString::fromUtf8(line.mid(5)));
        });
    }
}

}  // namespace tb::app

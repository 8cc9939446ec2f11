#include "platform/linux/ExternalEvents.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace rr {

namespace {
constexpr qint64 kMaxLine = 64 * 1024;

const char* kindName(ExternalEvents::Request::Kind kind)
{
    switch (kind) {
    case ExternalEvents::Request::Kind::Activate:
        return "activate";
    case ExternalEvents::Request::Kind::OpenURL:
        return "url";
    case ExternalEvents::Request::Kind::OpenFile:
        return "file";
    case ExternalEvents::Request::Kind::Quit:
        return "quit";
    }
    return "activate";
}

// Only processes of the same user may talk to us, whatever the socket's mode says.
bool peerIsSameUser(const QLocalSocket* socket)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

ExternalEvents::ExternalEvents(QString channelName, QObject* parent)
    : QObject(parent), m_channelName(std::move(channelName))
{
}

ExternalEvents::~ExternalEvents()
{
    if (m_server)
        m_server->close();
}

QString ExternalEvents::socketPath() const
{
    return Paths::runtimeDirectory() + QLatin1Char('/') + m_channelName + QStringLiteral(".socket");
}

bool ExternalEvents::listen()
{
    if (m_server)
        return true;
    if (!Paths::ensureDirectory(Paths::runtimeDirectory())) {
        QVLog(QStringLiteral("Unable to create the runtime folder %1").arg(Paths::runtimeDirectory()));
        return false;
    }
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(500))
            return false; // someone is already primary
    }
    QLocalServer::removeServer(socketPath()); // stale socket of a process that died
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        QVLog(QStringLiteral("Unable to listen on %1: %2").arg(socketPath(), server->errorString()));
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &ExternalEvents::acceptConnection);
    return true;
}

void ExternalEvents::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            QVLog("Refused a connection on the single-instance channel from another user");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine())
                dispatch(socket->readLine(kMaxLine).trimmed());
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
        });
    }
}

void ExternalEvents::dispatch(const QByteArray& line)
{
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    const QString kind = message.value(QStringLiteral("kind")).toString();
    const QString value = message.value(QStringLiteral("value")).toString();
    if (kind == QLatin1String("url")) {
        const QUrl url(value, QUrl::StrictMode);
        if (url.isValid())
            emit urlReceived(url);
    } else if (kind == QLatin1String("file")) {
        if (QDir::isAbsolutePath(value))
            emit fileOpenRequested(value);
    } else if (kind == QLatin1String("quit")) {
        emit quitRequested();
    } else if (kind == QLatin1String("activate")) {
        emit activateRequested();
    }
}

bool ExternalEvents::sendToPrimary(const QList<Request>& requests, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const Request& request : requests) {
        QJsonObject message{{QStringLiteral("kind"), QString::fromLatin1(kindName(request.kind))},
                            {QStringLiteral("value"), request.value}};
        socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

void ExternalEvents::deliver(const QList<Request>& requests)
{
    for (const Request& request : requests) {
        QJsonObject message{{QStringLiteral("kind"), QString::fromLatin1(kindName(request.kind))},
                            {QStringLiteral("value"), request.value}};
        dispatch(QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
}

QList<ExternalEvents::Request> ExternalEvents::requestsFromArguments(const QStringList& arguments)
{
    QList<Request> requests;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        const bool signInLink =
            url.scheme() == QLatin1String("https") && url.path() == QLatin1String("/magic-link/email");
        if (url.isValid() && (url.scheme() == QLatin1String("rurureru") || signInLink))
            requests.append({Request::Kind::OpenURL, argument});
        else if (url.isValid() && url.isLocalFile())
            requests.append({Request::Kind::OpenFile, url.toLocalFile()});
        else if (!argument.startsWith(QLatin1Char('-')) && QFileInfo::exists(argument))
            requests.append({Request::Kind::OpenFile, QFileInfo(argument).absoluteFilePath()});
    }
    if (requests.isEmpty())
        requests.append({Request::Kind::Activate, {}});
    return requests;
}

} // namespace rr

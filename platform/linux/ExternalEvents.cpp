#include "platform/linux/ExternalEvents.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace rr {

namespace {
const QString kErrorDomain = QStringLiteral("RurureruSingleInstance");
// A value may be escaped in JSON to six bytes a byte, and the line carries its kind besides.
constexpr qint64 kMaximumLineBytes = 6 * ExternalEvents::kMaximumValueBytes + 256;
// Requests waiting while one is handled; a second start beyond that is told its were refused.
constexpr qsizetype kMaximumQueuedRequests = 256;
constexpr int kAcceptRetryMs = 500;
const QByteArray kAccepted = QByteArrayLiteral("ok\n");
const QByteArray kRefused = QByteArrayLiteral("refused\n");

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

QByteArray encode(const ExternalEvents::Request& request)
{
    const QJsonObject message{{QStringLiteral("kind"), QString::fromLatin1(kindName(request.kind))},
                              {QStringLiteral("value"), request.value}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(Error* error, const QString& description, const QString& reason)
{
    if (error)
        *error = Error(kErrorDomain, -1, description, reason);
    return false;
}

// Only processes of the same user may talk to each other here, whatever the socket's mode says.
bool peerIsSameUser(int descriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

bool socketAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= qsizetype(sizeof address->sun_path))
        return false;
    *address = {};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}
} // namespace

ExternalEvents::ExternalEvents(QString channelName, QObject* parent)
    : QObject(parent), m_channelName(std::move(channelName))
{
}

ExternalEvents::~ExternalEvents()
{
    for (QLocalSocket* client : std::exchange(m_clients, {})) {
        client->disconnect(this);
        delete client;
    }
    stopListening();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString ExternalEvents::socketPath() const
{
    return Paths::runtimeDirectory() + QLatin1Char('/') + m_channelName + QStringLiteral(".socket");
}

QString ExternalEvents::lockPath() const
{
    return Paths::runtimeDirectory() + QLatin1Char('/') + m_channelName + QStringLiteral(".lock");
}

ExternalEvents::ListenOutcome ExternalEvents::listen(Error* error)
{
    if (isListening())
        return ListenOutcome::Listening;
    if (m_lock >= 0) // primary already, between a failure and listening again
        return startListening(error) ? ListenOutcome::Listening : ListenOutcome::Failed;
    if (!Paths::ensurePrivateDirectory(Paths::runtimeDirectory(), error))
        return ListenOutcome::Failed;
    // The lock, not a probe of the socket, decides who is primary: probing, removing a stale
    // socket and listening cannot be made one step, and simultaneous starts raced through them.
    // It is held as long as this process lives.
    const int lock =
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        fail(error, L("Rurureru cannot start."),
             L("Its lock file %1 cannot be opened: %2").arg(lockPath(), systemReason(errno)));
        return ListenOutcome::Failed;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(lock);
        if (reason == EWOULDBLOCK)
            return ListenOutcome::AnotherIsPrimary;
        fail(error, L("Rurureru cannot start."),
             L("Its lock file %1 cannot be locked: %2").arg(lockPath(), systemReason(reason)));
        return ListenOutcome::Failed;
    }
    m_lock = lock;
    if (!startListening(error)) {
        ::close(m_lock);
        m_lock = -1;
        return ListenOutcome::Failed;
    }
    return ListenOutcome::Listening;
}

bool ExternalEvents::startListening(Error* error)
{
    const QString path = socketPath();
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return fail(error, L("Rurureru cannot start."),
                    L("The path of its socket %1 is too long.").arg(path));
    // Whoever holds the lock owns the socket's place: what is there was left by a process that died.
    ::unlink(address.sun_path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        const int reason = errno;
        if (listener >= 0)
            ::close(listener);
        return fail(error, L("Rurureru cannot start."),
                    L("It cannot listen on %1: %2").arg(path, systemReason(reason)));
    }
    m_listener = listener;
    m_listenerNotifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &ExternalEvents::acceptConnections);
    return true;
}

void ExternalEvents::stopListening()
{
    // Maybe from inside the notifier's own signal: it goes once that has returned.
    if (m_listenerNotifier) {
        m_listenerNotifier->setEnabled(false);
        m_listenerNotifier->deleteLater();
    }
    m_listenerNotifier = nullptr;
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void ExternalEvents::acceptConnections()
{
    while (m_listener >= 0) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            adopt(client);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            pauseAccepting(errno);
        return;
    }
}

// The socket stays where it is while nothing can be accepted, so that no later start takes it
// for a dead process's and becomes a second primary; starts wait in the listen queue meanwhile.
void ExternalEvents::pauseAccepting(int error)
{
    const bool exhausted = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
    QVLog(QStringLiteral("The single-instance channel cannot accept a connection: %1; trying again shortly")
              .arg(systemReason(error)));
    if (exhausted) {
        m_listenerNotifier->setEnabled(false);
        QTimer::singleShot(kAcceptRetryMs, this, [this] {
            if (m_listenerNotifier)
                m_listenerNotifier->setEnabled(true);
        });
        return;
    }
    stopListening();
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        Error failure;
        if (!isListening() && !startListening(&failure))
            QVLog(QStringLiteral("The single-instance channel cannot listen again: %1")
                      .arg(failure.localizedFailureReason()));
    });
}

void ExternalEvents::adopt(int descriptor)
{
    if (!peerIsSameUser(descriptor)) {
        QVLog("Refused a connection on the single-instance channel from another user");
        ::close(descriptor);
        return;
    }
    if (m_clients.size() >= kMaximumClients) {
        QLocalSocket* oldest = m_clients.takeFirst();
        oldest->disconnect(this);
        oldest->abort();
        oldest->deleteLater();
    }
    auto* client = new QLocalSocket(this);
    if (!client->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete client;
        return;
    }
    // A line longer than any request stops filling the buffer and is refused below.
    client->setReadBufferSize(kMaximumLineBytes + 1);
    m_clients.append(client);
    auto* idle = new QTimer(client);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, client, [client] {
        client->abort();
        client->deleteLater();
    });
    idle->start(m_idleClientTimeoutMs);
    // The socket is the context: a slot of a socket already gone is never called. The slot only
    // reads and queues; what a request does runs later, outside it.
    connect(client, &QLocalSocket::readyRead, client, [this, client, idle] {
        idle->start(m_idleClientTimeoutMs);
        readRequests(client);
    });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QObject::destroyed, this, [this, client] { m_clients.removeOne(client); });
}

void ExternalEvents::readRequests(QLocalSocket* client)
{
    if (client->state() != QLocalSocket::ConnectedState)
        return;
    while (client->canReadLine()) {
        const std::optional<Request> request = parse(client->readLine().trimmed());
        client->write(request && enqueue(*request) ? kAccepted : kRefused);
        // Answered at once: what the request does may hold this thread up in an alert.
        client->flush();
    }
    if (client->bytesAvailable() > kMaximumLineBytes) {
        QVLog("Refused a request over the size limit on the single-instance channel");
        client->write(kRefused);
        client->flush();
        client->disconnectFromServer();
    }
}

std::optional<ExternalEvents::Request> ExternalEvents::parse(const QByteArray& line)
{
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    const QString kind = message.value(QStringLiteral("kind")).toString();
    const QString value = message.value(QStringLiteral("value")).toString();
    for (const Request::Kind known :
         {Request::Kind::Activate, Request::Kind::OpenURL, Request::Kind::OpenFile, Request::Kind::Quit}) {
        if (kind == QLatin1String(kindName(known)))
            return validated({known, value});
    }
    return std::nullopt;
}

// What the primary takes, from a second start or its own command line.
std::optional<ExternalEvents::Request> ExternalEvents::validated(const Request& request)
{
    if (request.value.toUtf8().size() > kMaximumValueBytes)
        return std::nullopt;
    switch (request.kind) {
    case Request::Kind::OpenURL:
        if (!QUrl(request.value, QUrl::StrictMode).isValid())
            return std::nullopt;
        return request;
    case Request::Kind::OpenFile:
        if (!QDir::isAbsolutePath(request.value))
            return std::nullopt;
        return request;
    case Request::Kind::Quit:
    case Request::Kind::Activate:
        return Request{request.kind, {}};
    }
    return std::nullopt;
}

bool ExternalEvents::enqueue(const Request& request)
{
    // The same request waiting twice is taken once: a thousand opens of one file are one alert.
    if (m_queue.contains(request))
        return true;
    if (m_queue.size() >= kMaximumQueuedRequests) {
        QVLog("Refused a request on the single-instance channel: too many are waiting");
        return false;
    }
    m_queue.append(request);
    scheduleNextRequest();
    return true;
}

void ExternalEvents::scheduleNextRequest()
{
    if (m_nextRequestScheduled)
        return;
    m_nextRequestScheduled = true;
    QMetaObject::invokeMethod(this, &ExternalEvents::takeNextRequest, Qt::QueuedConnection);
}

void ExternalEvents::takeNextRequest()
{
    m_nextRequestScheduled = false;
    // A request may run a modal alert, and with it a nested event loop in which more requests
    // arrive: they wait until it is answered, so that alerts never stack and a quit never pulls
    // the ground from under one.
    if (m_dispatching || m_queue.isEmpty())
        return;
    {
        QScopedValueRollback busy(m_dispatching, true);
        dispatch(m_queue.takeFirst());
    }
    if (!m_queue.isEmpty())
        scheduleNextRequest();
}

void ExternalEvents::dispatch(const Request& request)
{
    switch (request.kind) {
    case Request::Kind::OpenURL:
        emit urlReceived(QUrl(request.value, QUrl::StrictMode));
        break;
    case Request::Kind::OpenFile:
        emit fileOpenRequested(request.value);
        break;
    case Request::Kind::Quit:
        emit quitRequested();
        break;
    case Request::Kind::Activate:
        emit activateRequested();
        break;
    }
}

void ExternalEvents::deliver(const QList<Request>& requests)
{
    for (const Request& request : requests) {
        if (const std::optional<Request> checked = validated(request))
            enqueue(*checked);
    }
}

bool ExternalEvents::checkRequests(const QList<Request>& requests, Error* error)
{
    for (const Request& request : requests) {
        const qsizetype size = request.value.toUtf8().size();
        if (size > kMaximumValueBytes)
            return fail(error, L("The address is too long to open."),
                        L("Rurureru opens addresses and file names of up to 64 KiB; this one has %1 bytes.")
                            .arg(size));
    }
    return true;
}

bool ExternalEvents::sendToPrimary(const QList<Request>& requests, Error* error, int timeoutMs) const
{
    const QString noAnswer = L("The running Rurureru did not answer.");
    if (!checkRequests(requests, error) || !Paths::ensurePrivateDirectory(Paths::runtimeDirectory(), error))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The primary may hold the lock a moment before it listens, or have a full listen queue.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return fail(error, noAnswer,
                        L("Another start of Rurureru holds its place, but nothing listens on %1. Nothing "
                          "was handed over.")
                            .arg(socketPath()));
        QThread::msleep(50);
    }
    if (!peerIsSameUser(int(socket.socketDescriptor())))
        return fail(error, L("The program answering on %1 belongs to another user.").arg(socketPath()),
                    L("Nothing was handed over."));
    for (const Request& request : requests)
        socket.write(encode(request));
    socket.flush();
    int answered = 0;
    bool refused = false;
    while (answered < requests.size()) {
        if (!socket.canReadLine() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (socket.canReadLine() && answered < requests.size()) {
            refused |= socket.readLine() != kAccepted;
            ++answered;
        }
    }
    socket.disconnectFromServer();
    if (answered < requests.size())
        return fail(error, noAnswer,
                    L("A program holds its socket %1, but took nothing. Quit Rurureru, or end it when "
                      "it does not respond, and try again.")
                        .arg(socketPath()));
    if (refused)
        return fail(error, L("The running Rurureru refused a request."),
                    L("It takes rurureru:// addresses, sign-in links and absolute file names."));
    return true;
}

QList<ExternalEvents::Request> ExternalEvents::requestsFromArguments(const QStringList& arguments)
{
    QList<Request> requests;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        const bool signInLink =
            url.scheme() == QLatin1String("https") && url.path() == QLatin1String("/magic-link/email");
        // A Dropbox sign-in comes back as "db-<application key>:".
        const bool dropboxRedirect = url.scheme().startsWith(QLatin1String("db-"));
        if (url.isValid() && (url.scheme() == QLatin1String("rurureru") || signInLink || dropboxRedirect))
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

/*
 * Listens on a TCP port in its own thread and syncs with one connected device at a time, provided
 * the vault is unlocked. start() blocks until serve() reports whether the port opened; serve()
 * then takes sockets in turn, and handle() runs a whole session on the same thread. Two stop
 * signals are in play: the thread's token ends the listener, while a stop source made for each
 * session, shared through m_cancel under m_cancelMutex, ends just the running sync.
 */
#include "frameworks/CoreRurureru/SyncServer.h"

#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVWiFiSyncAnnouncer.h"
#include "frameworks/CoreRurureru/QVWiFiSyncSession.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Semaphore.h"

#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>

namespace rr {

namespace {
// Longest single wait, in milliseconds, for a connection or for the application's answer. Both
// loops look at their stop token between waits, so an idle listener notices a stop after about 100
// ms.
constexpr int kAcceptSliceMs = 100;

// Tells the delegate what the session does, and holds the run until the application has made
// the vault ready for it.
class ServerObserver : public QVWiFiSyncSession::Observer {
  public:
    ServerObserver(SyncServer& server, SyncServerDelegate* delegate, std::stop_token stop)
        : m_server(server), m_delegate(delegate), m_stop(std::move(stop))
    {
    }
    void enteredStep(int step) override
    {
        if (m_delegate)
            m_delegate->syncServerDidEnterStep(m_server, step);
    }
    // Blocks the session until the application calls the completion, and gives up with false once
    // a stop is requested. Without a delegate there is nobody to ask, so the sync goes on at once.
    bool peerReady(const QString& deviceId, const QString& name, int operation) override
    {
        (void)deviceId;
        // Set before the wait, so that handle() also reports a sync that ends while the
        // application is still getting ready.
        started = true;
        if (!m_delegate)
            return true;
        // Shared with the completion, which may be called after this method has given up and
        // returned; a semaphore on the stack would be gone by then.
        auto ready = std::make_shared<Semaphore>(0);
        m_delegate->syncServerReceivedConnectionFrom(m_server, name, [ready] { ready->signal(); });
        // The answer comes from the main thread, which may itself be stopping this listener.
        while (!ready->wait(kAcceptSliceMs))
            if (m_stop.stop_requested())
                return false;
        m_delegate->syncServerDidStartOperation(m_server, operation);
        return true;
    }
    bool started = false;

  private:
    SyncServer& m_server;
    SyncServerDelegate* m_delegate;
    // The session's token, not the thread's: it is triggered by cancelSync() as well as by stop().
    std::stop_token m_stop;
};
} // namespace

SyncServer::SyncServer(bool bonjourDiscovery) : m_bonjour(bonjourDiscovery) {}

SyncServer::~SyncServer()
{
    stop();
}

bool SyncServer::start(Error* error)
{
    if (isRunning())
        return true;
    std::promise<Error> listening;
    std::future<Error> result = listening.get_future();
    // serve() has to call started exactly once on each path: a second set_value would throw, and
    // without any the wait below would not end.
    m_thread = std::jthread([this, &listening](std::stop_token stop) {
        serve(std::move(stop),
              [&listening](bool ok, const Error& failure) { listening.set_value(ok ? Error() : failure); });
    });
    // A null Error stands for success. serve() stores the bound port before it reports, so port()
    // is valid as soon as start() returns true.
    const Error failure = result.get();
    if (failure.isNull())
        return true;
    // The thread ends by itself after a failed listen. Clearing the handle makes isRunning()
    // false, so start() can be tried again.
    m_thread.join();
    m_thread = {};
    if (error)
        *error = failure;
    return false;
}

void SyncServer::stop()
{
    if (!m_thread.joinable())
        return;
    // The caller must not be on the listener's thread: a delegate callback that called stop()
    // directly would be joining itself.
    m_thread.request_stop();
    m_thread.join();
    m_thread = {};
    m_boundPort = 0;
}

// Ends the running sync but leaves the port open for the next device. Between syncs m_cancel is
// empty and the call does nothing.
void SyncServer::cancelSync()
{
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel)
        m_cancel->request_stop();
}

void SyncServer::serve(std::stop_token stop, std::function<void(bool, const Error&)> started)
{
    QTcpServer server;
    // One device at a time: the next waits until this sync has ended.
    server.setMaxPendingConnections(1);
    if (!server.listen(QHostAddress::Any, m_port)) {
        started(false, Error(QVWiFiSyncSession::errorDomain(), int(server.serverError()),
                             L("Unable to start sync listener"), server.errorString()));
        return;
    }
    // With m_port 0 the system picks the port, so the announcement needs the number read back from
    // the socket.
    m_boundPort = server.serverPort();
    started(true, Error());

    std::unique_ptr<QVWiFiSyncAnnouncer> announcer;
    if (m_bonjour) {
        announcer = std::make_unique<QVWiFiSyncAnnouncer>();
        const QString name = L("Rurureru on %1").arg(QSysInfo::machineHostName()).left(63);
        Error failure;
        if (announcer->announce(name, m_boundPort, &failure)) {
            if (m_delegate)
                m_delegate->syncServerDidEnableBonjourWithName(*this, name);
        } else if (m_delegate) {
            // A failed announcement is only reported; the listener goes on accepting connections.
            m_delegate->syncServerDidNotEnableBonjour(*this, failure);
        }
    }
    while (!stop.stop_requested()) {
        if (!server.waitForNewConnection(kAcceptSliceMs))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (socket)
            handle(*socket, stop);
    }
    announcer.reset();
    server.close();
}

void SyncServer::handle(QTcpSocket& socket, std::stop_token stop)
{
    VeilDBManager* manager = m_manager.load();
    if (!manager || !manager->isDatabaseUnlocked()) {
        socket.abort();
        return;
    }
    // Copies of a stop_source share one state, so a request through m_cancel or through the
    // callback below reaches the token the session runs with.
    std::stop_source cancel;
    {
        std::lock_guard lock(m_cancelMutex);
        m_cancel = std::make_unique<std::stop_source>(cancel);
    }
    // Passes a stop of the whole listener on to this session. If that stop came before this line,
    // the callback runs at once.
    const std::stop_callback stopping(stop, [cancel]() mutable { cancel.request_stop(); });
    m_pulledChanges = false;

    QVWiFiSyncSession::Options options;
    options.frameTimeoutMs = m_frameTimeoutMs;
    options.name = m_name.isEmpty() ? QSysInfo::machineHostName() : m_name;
    ServerObserver observer(*this, m_delegate, cancel.get_token());
    QVWiFiSyncSession session(QVWiFiSyncSession::Role::Server, *manager, socket, options, &observer);
    Error error;
    const bool done = session.run(cancel.get_token(), &error);
    m_pulledChanges = session.pulledChanges();
    {
        // From here a late cancelSync() finds nothing to stop. The same lock covers
        // m_lastPeerName, which lastPeerName() reads from other threads.
        std::lock_guard lock(m_cancelMutex);
        m_cancel.reset();
        if (done)
            m_lastPeerName = session.peerName();
    }
    QVLogger& logger = QVLogger::sharedLogger();
    if (done) {
        logger.addTextToLog(QStringLiteral("Desktop WiFi sync with %1 completed").arg(session.peerName()));
        if (m_delegate)
            m_delegate->syncServerDidCompleteOperation(*this, session.operation());
        return;
    }
    logger.addTextToLog(
        QStringLiteral("Desktop WiFi connection ended: %1").arg(error.localizedFailureReason()));
    // Anything that does not speak this sync, or leaves before proving the key, is only
    // logged; a device with another key and every failure after the start reach the user.
    if (m_delegate && (observer.started || error.code() == QVWiFiSyncSession::ErrorSyncKey))
        m_delegate->syncServerDidEncounterError(*this, error);
}

// Describes the work that follows the step just reached: StepBegun gives the receiving text,
// StepReceived the applying text. A step without a text gives an empty string.
QString SyncServiceV2::statusForStep(int step)
{
    switch (step) {
    case QVWiFiSyncSession::StepKeyProven:
        return L("Connected, Sync Key confirmed");
    case QVWiFiSyncSession::StepBegun:
        return L("Receiving changes from your device...");
    case QVWiFiSyncSession::StepReceived:
        return L("Applying changes...");
    case QVWiFiSyncSession::StepApplied:
        return L("Sending changes to your device...");
    case QVWiFiSyncSession::StepSent:
        return L("Waiting for your device...");
    case QVWiFiSyncSession::StepPeerApplied:
        return L("Finishing sync...");
    case QVWiFiSyncSession::StepDone:
        return L("Sync complete");
    default:
        return {};
    }
}

} // namespace rr

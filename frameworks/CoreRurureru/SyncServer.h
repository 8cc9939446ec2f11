#pragma once

#include "frameworks/CoreRurureru/QVSyncManager.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class QTcpSocket;

namespace rr {

class SyncServer;
class VeilDBManager;

// What the Desktop WiFi listener tells its owner. Called on the listener's thread.
class SyncServerDelegate {
  public:
    virtual ~SyncServerDelegate() = default;
    virtual void syncServerDidEncounterError(SyncServer& server, const Error& error) = 0;
    virtual void syncServerWarnWithError(SyncServer& server, const Error& error)
    {
        (void)server;
        (void)error;
    }
    virtual void syncServerDidStartOperation(SyncServer& server, int operation)
    {
        (void)server;
        (void)operation;
    }
    virtual void syncServerDidCompleteOperation(SyncServer& server, int operation) = 0;
    virtual void syncServerDidEnterStep(SyncServer& server, int step)
    {
        (void)server;
        (void)step;
    }
    virtual void syncServerShouldUpdateProgressMessage(SyncServer& server, const QString& message)
    {
        (void)server;
        (void)message;
    }
    // A device proved the sync key; the listener waits for completion before it touches the vault.
    virtual void syncServerReceivedConnectionFrom(SyncServer& server, const QString& peer,
                                                  std::function<void()> completion) = 0;
    virtual void syncServerDidEnableBonjourWithName(SyncServer& server, const QString& name)
    {
        (void)server;
        (void)name;
    }
    virtual void syncServerDidNotEnableBonjour(SyncServer& server, const Error& error)
    {
        (void)server;
        (void)error;
    }
};

// The Desktop WiFi listener: a TCP port on its own thread that a device connects to and syncs
// against, one connection at a time, announced on the local network when Avahi runs.
class SyncServer : public QVSyncManagerControls {
  public:
    static constexpr quint16 kDefaultPort = 57419;

    explicit SyncServer(bool bonjourDiscovery = true);
    ~SyncServer() override;

    void setDelegate(SyncServerDelegate* delegate) { m_delegate = delegate; }
    void setDbManager(VeilDBManager* manager) { m_manager.store(manager); }
    // 0 takes any free port (tests).
    void setPort(quint16 port) { m_port = port; }
    void setFrameTimeoutMs(int ms) { m_frameTimeoutMs = ms; }
    void setName(const QString& name) { m_name = name; }

    // True once listening; false with the reason when the port cannot be had.
    bool start(Error* error);
    // Synchronous: the running sync (if any) is stopped and the port is closed on return.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    quint16 port() const { return m_boundPort.load(); }
    // The name the last device that completed a sync gave itself.
    QString lastPeerName() const
    {
        std::lock_guard lock(m_cancelMutex);
        return m_lastPeerName;
    }

    // QVSyncManagerControls
    void cancelSync() override;
    bool pulledChanges() const override { return m_pulledChanges.load(); }

  private:
    void serve(std::stop_token stop, std::function<void(bool, const Error&)> started);
    void handle(QTcpSocket& socket, std::stop_token stop);

    SyncServerDelegate* m_delegate = nullptr;
    std::atomic<VeilDBManager*> m_manager = nullptr;
    bool m_bonjour;
    quint16 m_port = kDefaultPort;
    int m_frameTimeoutMs = 30000;
    QString m_name;
    std::atomic<quint16> m_boundPort = 0;
    std::atomic_bool m_pulledChanges = false;
    mutable std::mutex m_cancelMutex;
    QString m_lastPeerName;
    std::unique_ptr<std::stop_source> m_cancel;
    std::jthread m_thread;
};

// The texts of the listener's steps.
namespace SyncServiceV2 {
QString statusForStep(int step);
}

} // namespace rr

#pragma once

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVWiFiSyncChannel.h"
#include "frameworks/CoreRurureru/QVWiFiSyncFrames.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <optional>
#include <stop_token>

class QTcpSocket;

namespace rr {

class VeilDBManager;

// One sync over a local-network connection, on the calling thread with blocking reads: the
// handshake, then the change sets both ways through the vault's sync engine. The same code
// runs on the desktop (the server) and on the device that connects to it (the client).
// The protocol is written down in wifipeer/PROTOCOL.md.
class QVWiFiSyncSession {
  public:
    using Role = QVWiFiSyncChannel::Role;

    enum ErrorCode : int {
        ErrorConnection = 1, // lost, timed out or cancelled
        ErrorFrame = 2,      // malformed, oversized or out of order
        ErrorPeer = 3,       // the other side reported a failure
        ErrorVault = 4,      // the vault could not be read or changed
        ErrorSyncKey = 37,   // the two sides do not hold the same sync key
    };
    static QString errorDomain();

    // The steps a desktop reports while a device syncs with it, in their order.
    enum Step : int {
        StepKeyProven = 12,
        StepBegun = 15,
        StepReceived = 16,
        StepApplied = 37,
        StepSent = 41,
        StepPeerApplied = 42,
        StepDone = 44,
    };

    class Observer {
      public:
        virtual ~Observer() = default;
        virtual void enteredStep(int step) { (void)step; }
        // Server: a device proved the key and asks for an operation. Answers once the vault may
        // be used by this run; false stops the run.
        virtual bool peerReady(const QString& deviceId, const QString& name, int operation)
        {
            (void)deviceId;
            (void)name;
            (void)operation;
            return true;
        }
    };

    struct Options {
        int frameTimeoutMs = 30000;
        quint32 maxFrameBytes = QVWiFiSyncFrames::kMaxFrameBytes;
        QString name;      // this device's name as the other side shows it
        int operation = 1; // client: the operation it asks for
    };

    QVWiFiSyncSession(Role role, VeilDBManager& manager, QTcpSocket& socket, Options options,
                      Observer* observer = nullptr);

    bool run(std::stop_token stop, Error* error);

    int operation() const { return m_operation; }
    bool pulledChanges() const { return m_pulled; }
    QString peerName() const { return m_peerName; }
    QString remoteIdentifier() const { return m_remote.identifier; }

  private:
    bool handshake(Error* error);
    bool exchange(Error* error);
    bool sendOutgoing(qint64 peerApplied, Error* error);
    bool receiveIncoming(Error* error);
    bool expectApplied(qint64 highest, Error* error);

    bool sendFrame(const QByteArray& payload, Error* error);
    std::optional<QByteArray> receiveFrame(Error* error);
    bool send(const QVWiFiSyncFrames::Message& message, Error* error);
    std::optional<QVWiFiSyncFrames::Message> receiveAny(Error* error);
    std::optional<QVWiFiSyncFrames::Message> receive(QVWiFiSyncFrames::MessageType type, Error* error);
    std::optional<QVWiFiSyncFrames::Hello> receiveHello(bool withProof, Error* error);
    bool fail(Error* error, int code, const QString& reason);
    void step(int number);
    void commitRemote();

    Role m_role;
    VeilDBManager& m_manager;
    QTcpSocket& m_socket;
    Options m_options;
    Observer* m_observer;
    QVSyncEngine m_engine;
    std::optional<QVWiFiSyncChannel> m_channel;
    QVWiFiSyncFrames::FrameReader m_reader;
    std::stop_token m_stop;
    QVSyncRemote m_remote;
    QString m_peerName;
    int m_operation = 0;
    bool m_pulled = false;
    bool m_queueHeld = false;
    bool m_knownBefore = false;
    qint64 m_sentHighest = -1;
};

} // namespace rr

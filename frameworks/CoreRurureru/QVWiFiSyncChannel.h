#pragma once

#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <optional>

namespace rr {

// The keys of one local-network connection. Both sides prove that they hold the sync key (a
// keyed hash of both nonces under the handshake subkey, a different label per side, so that
// neither proof can be played back as the other), then every frame is sealed under a key per
// direction derived from both nonces, with a counter in the nonce: a replayed, reordered or
// dropped frame does not open.
class QVWiFiSyncChannel {
  public:
    enum class Role { Client, Server };

    QVWiFiSyncChannel(Role role, const SecureBytes& syncKey);

    bool hasKey() const { return !m_handshakeKey.isEmpty(); }
    // Client: the greeting. Server: its answer to the client's nonce, with its proof.
    QByteArray localNonce() const { return m_localNonce; }
    QByteArray serverProof(const QByteArray& clientNonce);
    // Client: checks the server's proof and answers its own proof; empty when the server's
    // proof is wrong (another sync key).
    QByteArray acceptServer(const QByteArray& serverNonce, const QByteArray& proof);
    // Server: checks the client's proof.
    bool acceptClient(const QByteArray& proof);
    bool isOpen() const { return m_open; }

    QByteArray seal(const QByteArray& plain);
    // Nothing when the frame is not the next one of the other side (or was altered); the
    // channel is then closed for good.
    std::optional<QByteArray> open(const QByteArray& sealed);

  private:
    QByteArray mac(const char* label) const;
    SecureBytes derive(const char* label) const;
    void openWithNonces();

    Role m_role;
    SecureBytes m_handshakeKey;
    QByteArray m_localNonce;
    QByteArray m_clientNonce;
    QByteArray m_serverNonce;
    SecureBytes m_sendKey;
    SecureBytes m_receiveKey;
    quint64 m_sent = 0;
    quint64 m_received = 0;
    bool m_open = false;
};

} // namespace rr

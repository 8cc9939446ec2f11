/*
 * Proves possession of the sync key to the peer and then encrypts the traffic of one connection.
 * The client sends localNonce, the server answers with serverProof, the client checks that in
 * acceptServer and returns its own proof, and the server checks it in acceptClient. Each side
 * derives its two direction keys once the other's proof has matched, and from then on seal and
 * open work in step with the peer, both counting frames from zero.
 */
#include "frameworks/CoreRurureru/QVWiFiSyncChannel.h"

#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/CoreRurureru/QVWiFiSyncFrames.h"

#include <QtEndian>
#include <sodium.h>

namespace rr {

namespace {
constexpr std::size_t kAeadNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

QByteArray randomNonce()
{
    QByteArray nonce(QVWiFiSyncFrames::kNonceBytes, '\0');
    randombytes_buf(nonce.data(), std::size_t(nonce.size()));
    return nonce;
}

QByteArray counterBytes(quint64 counter)
{
    QByteArray out(8, '\0');
    qToBigEndian(counter, out.data());
    return out;
}

// Puts the counter big-endian into the first 8 of the 24 nonce bytes and leaves the rest zero:
// counter 1 gives seven zero bytes, a 1, then sixteen zero bytes. Both sides compute it alone, so
// no nonce is sent with a frame.
QByteArray aeadNonce(quint64 counter)
{
    QByteArray nonce(kAeadNonce, '\0');
    qToBigEndian(counter, nonce.data());
    return nonce;
}
} // namespace

QVWiFiSyncChannel::QVWiFiSyncChannel(Role role, const SecureBytes& syncKey)
    : m_role(role), m_localNonce(randomNonce())
{
    // A key of any other size leaves m_handshakeKey empty. hasKey is then false and the proof
    // methods refuse, which matters because crypto_generichash with an empty key is a plain
    // unkeyed hash that anyone can compute.
    if (syncKey.size() == QVSyncSeal::kSyncKeyBytes)
        m_handshakeKey = QVSyncSeal::deriveSubkey(syncKey, QVSyncSeal::Subkey::Handshake);
    (m_role == Role::Client ? m_clientNonce : m_serverNonce) = m_localNonce;
}

QByteArray QVWiFiSyncChannel::mac(const char* label) const
{
    // The client's nonce comes first whatever the local role, so both ends hash the same bytes.
    const QByteArray input = QByteArray(label) + m_clientNonce + m_serverNonce;
    QByteArray out(QVWiFiSyncFrames::kProofBytes, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), std::size_t(input.size()),
                       m_handshakeKey.data(), m_handshakeKey.size());
    return out;
}

SecureBytes QVWiFiSyncChannel::derive(const char* label) const
{
    const QByteArray input = QByteArray(label) + m_clientNonce + m_serverNonce;
    SecureBytes out(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(input.constData()),
                       std::size_t(input.size()), m_handshakeKey.data(), m_handshakeKey.size());
    return out;
}

void QVWiFiSyncChannel::openWithNonces()
{
    const SecureBytes clientToServer = derive("rurureru-wifi c2s");
    const SecureBytes serverToClient = derive("rurureru-wifi s2c");
    // The two roles take the keys crosswise: what the client sends with is what the server
    // receives with.
    m_sendKey = m_role == Role::Client ? clientToServer : serverToClient;
    m_receiveKey = m_role == Role::Client ? serverToClient : clientToServer;
    m_open = true;
}

QByteArray QVWiFiSyncChannel::serverProof(const QByteArray& clientNonce)
{
    if (m_role != Role::Server || !hasKey() || clientNonce.size() != QVWiFiSyncFrames::kNonceBytes)
        return {};
    // acceptClient later needs this nonce and refuses while it is empty, so serverProof has to run
    // first on the server.
    m_clientNonce = clientNonce;
    return mac("rurureru-wifi server proof");
}

QByteArray QVWiFiSyncChannel::acceptServer(const QByteArray& serverNonce, const QByteArray& proof)
{
    if (m_role != Role::Client || !hasKey() || serverNonce.size() != QVWiFiSyncFrames::kNonceBytes ||
        proof.size() != QVWiFiSyncFrames::kProofBytes)
        return {};
    m_serverNonce = serverNonce;
    // Recomputes what an honest server must have sent and compares in constant time. The channel
    // stays closed on a mismatch, and the empty result tells the caller so.
    const QByteArray expected = mac("rurureru-wifi server proof");
    if (sodium_memcmp(expected.constData(), proof.constData(), std::size_t(proof.size())) != 0)
        return {};
    openWithNonces();
    return mac("rurureru-wifi client proof");
}

bool QVWiFiSyncChannel::acceptClient(const QByteArray& proof)
{
    if (m_role != Role::Server || !hasKey() || m_clientNonce.isEmpty() ||
        proof.size() != QVWiFiSyncFrames::kProofBytes)
        return false;
    const QByteArray expected = mac("rurureru-wifi client proof");
    if (sodium_memcmp(expected.constData(), proof.constData(), std::size_t(proof.size())) != 0)
        return false;
    openWithNonces();
    return true;
}

// Encrypts with the current counter as nonce and as associated data, then advances it, so the next
// frame gets a fresh nonce under the same key. The output is 16 bytes longer than the input: 100
// bytes become 116. Before the handshake has finished it returns an empty array.
QByteArray QVWiFiSyncChannel::seal(const QByteArray& plain)
{
    if (!m_open)
        return {};
    const QByteArray ad = counterBytes(m_sent);
    const QByteArray nonce = aeadNonce(m_sent);
    QByteArray out(plain.size() + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES), '\0');
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out.data()), &length,
        reinterpret_cast<const unsigned char*>(plain.constData()), std::size_t(plain.size()),
        reinterpret_cast<const unsigned char*>(ad.constData()), std::size_t(ad.size()), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()), m_sendKey.data());
    out.resize(qsizetype(length));
    ++m_sent;
    return out;
}

std::optional<QByteArray> QVWiFiSyncChannel::open(const QByteArray& sealed)
{
    if (!m_open || sealed.size() < qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES)) {
        m_open = false;
        return std::nullopt;
    }
    // The expected counter is used, not one read from the frame. If frame 4 is due and frame 5
    // arrives, the nonce differs and the tag check fails.
    const QByteArray ad = counterBytes(m_received);
    const QByteArray nonce = aeadNonce(m_received);
    QByteArray plain(sealed.size() - qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES), '\0');
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
            reinterpret_cast<const unsigned char*>(sealed.constData()), std::size_t(sealed.size()),
            reinterpret_cast<const unsigned char*>(ad.constData()), std::size_t(ad.size()),
            reinterpret_cast<const unsigned char*>(nonce.constData()), m_receiveKey.data()) != 0) {
        m_open = false;
        return std::nullopt;
    }
    plain.resize(qsizetype(length));
    // Advanced only after a frame has been authenticated, which keeps it equal to the sender's
    // count.
    ++m_received;
    return plain;
}

} // namespace rr

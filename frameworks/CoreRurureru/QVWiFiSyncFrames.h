#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace rr::QVWiFiSyncFrames {

// The local-network sync speaks length-prefixed frames: a 4-byte big-endian length, then that
// many bytes. Nothing larger than the reader's limit is ever buffered.
constexpr quint32 kMaxFrameBytes = 16 * 1024 * 1024;
constexpr int kNonceBytes = 32;
constexpr int kProofBytes = 32;
constexpr int kMaxDeviceIdChars = 64;
constexpr int kMaxNameChars = 128;
constexpr int kMaxTextChars = 1024;
// The handshake's frames are a few dozen bytes; nobody who has not proved the key gets more.
constexpr quint32 kMaxHandshakeFrameBytes = 128;

QByteArray frame(const QByteArray& payload);

class FrameReader {
  public:
    enum class State { NeedMore, Frame, Invalid };

    explicit FrameReader(quint32 maxFrameBytes = kMaxFrameBytes) : m_max(maxFrameBytes) {}
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    void setLimit(quint32 maxFrameBytes) { m_max = maxFrameBytes; }
    // Takes the next whole frame out of what was appended. Invalid (for good) on a zero or
    // too large length.
    State next(QByteArray* payload);
    // How many more bytes the frame being read needs (at most the limit).
    qsizetype missing() const;

  private:
    QByteArray m_buffer;
    quint32 m_max;
    bool m_invalid = false;
};

// The handshake, in the clear: the client's greeting, the server's answer with its proof, and
// the client's proof.
struct Hello {
    QByteArray nonce;
    QByteArray proof; // empty in the client's greeting
};
QByteArray encodeHello(const Hello& hello);
std::optional<Hello> decodeHello(const QByteArray& payload, bool withProof);

// What travels sealed once both sides have proved the key.
enum class MessageType : quint8 { Begin = 1, Changes = 2, ChangesEnd = 3, Applied = 4, Failure = 5 };

struct Message {
    MessageType type = MessageType::Failure;
    int operation = 0;       // Begin: what the phone asks for (the desktop answers 0)
    QString deviceId;        // Begin
    QString name;            // Begin
    qint64 csn = 0;          // Begin: the last of the other side's change sets applied here;
                             // ChangesEnd: the sender's highest; Applied: what was applied
    bool replaceAll = false; // ChangesEnd: the receiver replaces its data (restore, overwrite)
    QByteArray changes;      // Changes: an encoded batch of records
    QString text;            // Failure
};
QByteArray encodeMessage(const Message& message);
// Nothing when the bytes are no message of this version (unknown type, bad lengths, a device id
// that is not a plain identifier, trailing bytes).
std::optional<Message> decodeMessage(const QByteArray& payload);

} // namespace rr::QVWiFiSyncFrames

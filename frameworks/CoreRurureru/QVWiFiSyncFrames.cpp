/*
 * Turns handshake greetings and sync messages into bytes and back, and cuts the incoming byte
 * stream into frames. On the way out, a payload from encodeHello or encodeMessage is given its
 * length prefix by frame; on the way in, FrameReader collects bytes until a frame is whole and the
 * decoders check the payload. Decoders return nothing on malformed input and do not hand back a
 * partly filled result.
 */
#include "frameworks/CoreRurureru/QVWiFiSyncFrames.h"

#include <QRegularExpression>
#include <QtEndian>

namespace rr::QVWiFiSyncFrames {

namespace {
const QByteArray kMagic = QByteArrayLiteral("RRW1");

// Reads a payload from front to back, with each read checked against what is left. It keeps a
// reference to the bytes, so they must outlive it.
class Cursor {
  public:
    explicit Cursor(const QByteArray& bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at == m_bytes.size(); }
    std::optional<QByteArray> take(qsizetype count)
    {
        // Compares with the bytes remaining instead of adding count to m_at, so a huge count
        // cannot overflow the sum.
        if (count < 0 || count > m_bytes.size() - m_at)
            return std::nullopt;
        QByteArray out = m_bytes.mid(m_at, count);
        m_at += count;
        return out;
    }
    std::optional<quint8> u8()
    {
        const auto bytes = take(1);
        return bytes ? std::optional<quint8>(quint8(bytes->at(0))) : std::nullopt;
    }
    std::optional<qint64> i64()
    {
        const auto bytes = take(8);
        return bytes ? std::optional<qint64>(qFromBigEndian<qint64>(bytes->constData())) : std::nullopt;
    }
    std::optional<QString> text(int maxChars)
    {
        const auto length = take(2);
        if (!length)
            return std::nullopt;
        const quint16 size = qFromBigEndian<quint16>(length->constData());
        const auto bytes = take(size);
        if (!bytes)
            return std::nullopt;
        const QString value = QString::fromUtf8(*bytes);
        // The length is counted in UTF-16 units, as putText counts it. Encoding the string again
        // and comparing rejects malformed UTF-8, which fromUtf8 would otherwise replace silently.
        if (value.size() > maxChars || value.toUtf8() != *bytes)
            return std::nullopt;
        return value;
    }
    QByteArray rest()
    {
        QByteArray out = m_bytes.mid(m_at);
        m_at = m_bytes.size();
        return out;
    }

  private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

void putI64(QByteArray& out, qint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

// Cuts to maxChars before encoding. A UTF-16 unit takes at most 3 bytes in UTF-8, so the largest
// limit used here, 1024, gives at most 3072 bytes and fits the 16-bit length.
void putText(QByteArray& out, const QString& value, int maxChars)
{
    const QByteArray utf8 = value.left(maxChars).toUtf8();
    char length[2];
    qToBigEndian(quint16(utf8.size()), length);
    out.append(length, 2);
    out.append(utf8);
}

bool isDeviceId(const QString& id)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return form.match(id).hasMatch();
}
} // namespace

QByteArray frame(const QByteArray& payload)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(payload.size()), out.data());
    out.append(payload);
    return out;
}

FrameReader::State FrameReader::next(QByteArray* payload)
{
    if (m_invalid)
        return State::Invalid;
    if (m_buffer.size() < 4)
        return State::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Without a believable length there is no telling where the next frame starts, so the reader
    // stays invalid and drops what it holds.
    if (length == 0 || length > m_max) {
        m_invalid = true;
        m_buffer.clear();
        return State::Invalid;
    }
    // Widened to 64 bits so that adding the 4 prefix bytes cannot wrap for a length near the top
    // of the 32-bit range.
    if (quint64(m_buffer.size()) < 4 + quint64(length))
        return State::NeedMore;
    if (payload)
        *payload = m_buffer.mid(4, qsizetype(length));
    m_buffer.remove(0, 4 + qsizetype(length));
    return State::Frame;
}

// Counts first to the end of the prefix, then to the end of the frame. With 2 bytes held it
// answers 2; with the prefix and 10 bytes of a 100-byte payload held it answers 90. A bad length
// gives 0, and next then reports it.
qsizetype FrameReader::missing() const
{
    if (m_buffer.size() < 4)
        return 4 - m_buffer.size();
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > m_max)
        return 0;
    return std::max<qsizetype>(0, 4 + qsizetype(length) - m_buffer.size());
}

QByteArray encodeHello(const Hello& hello)
{
    return kMagic + hello.nonce + hello.proof;
}

std::optional<Hello> decodeHello(const QByteArray& payload, bool withProof)
{
    // The size must match exactly: 4 + 32 = 36 bytes for a greeting, 68 with a proof. The fixed
    // size lets nonce and proof go without lengths of their own.
    const qsizetype size = kMagic.size() + kNonceBytes + (withProof ? kProofBytes : 0);
    if (payload.size() != size || !payload.startsWith(kMagic))
        return std::nullopt;
    Hello hello;
    hello.nonce = payload.mid(kMagic.size(), kNonceBytes);
    if (withProof)
        hello.proof = payload.mid(kMagic.size() + kNonceBytes);
    return hello;
}

QByteArray encodeMessage(const Message& message)
{
    QByteArray out;
    out.append(char(message.type));
    switch (message.type) {
    case MessageType::Begin:
        out.append(char(message.operation));
        putText(out, message.deviceId, kMaxDeviceIdChars);
        putText(out, message.name, kMaxNameChars);
        putI64(out, message.csn);
        break;
    case MessageType::Changes:
        out.append(message.changes);
        break;
    case MessageType::ChangesEnd:
        putI64(out, message.csn);
        out.append(char(message.replaceAll ? 1 : 0));
        break;
    case MessageType::Applied:
        putI64(out, message.csn);
        break;
    case MessageType::Failure:
        putText(out, message.text, kMaxTextChars);
        break;
    }
    return out;
}

std::optional<Message> decodeMessage(const QByteArray& payload)
{
    Cursor in(payload);
    const auto type = in.u8();
    if (!type)
        return std::nullopt;
    Message message;
    message.type = MessageType(*type);
    switch (message.type) {
    case MessageType::Begin: {
        const auto operation = in.u8();
        const auto device = in.text(kMaxDeviceIdChars);
        // Each read depends on the one before, so a failed field is not followed by a read from
        // the wrong position. A csn that is present therefore implies device and name are too,
        // which is what allows them to be dereferenced below.
        const auto name = device ? in.text(kMaxNameChars) : std::nullopt;
        const auto csn = name ? in.i64() : std::nullopt;
        if (!operation || *operation > 4 || !csn || *csn < 0 || !isDeviceId(*device))
            return std::nullopt;
        message.operation = *operation;
        message.deviceId = *device;
        message.name = *name;
        message.csn = *csn;
        break;
    }
    case MessageType::Changes:
        message.changes = in.rest();
        // An empty batch is refused; a side with nothing to send goes straight to ChangesEnd.
        if (message.changes.isEmpty())
            return std::nullopt;
        break;
    case MessageType::ChangesEnd: {
        const auto csn = in.i64();
        const auto flags = csn ? in.u8() : std::nullopt;
        if (!flags || *csn < 0 || *flags > 1)
            return std::nullopt;
        message.csn = *csn;
        message.replaceAll = *flags == 1;
        break;
    }
    case MessageType::Applied: {
        const auto csn = in.i64();
        if (!csn || *csn < 0)
            return std::nullopt;
        message.csn = *csn;
        break;
    }
    case MessageType::Failure: {
        const auto text = in.text(kMaxTextChars);
        if (!text)
            return std::nullopt;
        message.text = *text;
        break;
    }
    default:
        return std::nullopt;
    }
    // Bytes left over after the last field mean the sender used another layout, so the whole
    // message is refused.
    if (!in.atEnd())
        return std::nullopt;
    return message;
}

} // namespace rr::QVWiFiSyncFrames

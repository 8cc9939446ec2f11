/*
 * Turns a list of sync records into bytes and back. Writing leans on the stream operators of
 * QDataStream, while reading goes through bounded readers that check each length and type before a
 * value is built. Both directions fix the same stream version, and the field order written for a
 * record has to match the order in which it is read. Decoding gives either the whole list or
 * nothing.
 */
#include "frameworks/CoreRurureru/QVSyncChanges.h"

#include <QDataStream>
#include <QIODevice>

namespace rr {

namespace {

// Written ahead of the records. decodeSyncChanges() refuses a set that starts with another number.
constexpr quint32 kChangesFormat = 1;

QDataStream& operator<<(QDataStream& out, const QVSyncRecord& record)
{
    // The order is a contract with readRecord(). The column map goes out as a 32-bit count
    // followed by name and value pairs, which is what the loop there expects.
    return out << record.table << record.key << record.clock << record.device << record.deleted
               << record.columns;
}

// A column holds one of the few kinds of value SQLite stores, never anything nested.
constexpr quint32 kMaxColumns = 256;
constexpr quint32 kMaxTextBytes = 64 * 1024 * 1024;
constexpr quint32 kMaxBlobBytes = 1024 * 1024 * 1024;

// Reads a 32-bit length and that many bytes. On false the stream may stand in the middle of a
// value, so callers give up the whole set.
bool readBytes(QDataStream& in, quint32 limit, QByteArray& bytes)
{
    quint32 length = 0;
    in >> length;
    bytes.clear();
    if (in.status() != QDataStream::Ok)
        return false;
    // QDataStream writes this length for a null string or array. It counts as no bytes, not as a
    // failure.
    if (length == 0xFFFFFFFFu)
        return true;
    // Checked before resize(): a length of 500 MB with 20 bytes left is refused without taking the
    // memory.
    if (length > limit || qint64(length) > in.device()->bytesAvailable())
        return false;
    bytes.resize(qsizetype(length));
    return in.readRawData(bytes.data(), int(length)) == int(length);
}

bool readText(QDataStream& in, QString& text)
{
    QByteArray utf16;
    if (!readBytes(in, kMaxTextBytes, utf16) || utf16.size() % 2 != 0)
        return false;
    text = QString(qsizetype(utf16.size() / 2), Qt::Uninitialized);
    // The stream writes UTF-16 with the high byte first, so the bytes 0x00 0x41 become the letter
    // A.
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t((uchar(utf16[2 * i]) << 8) | uchar(utf16[2 * i + 1])));
    return true;
}

// The QVariant as QDataStream wrote it, for the types a row can hold; anything else refuses.
bool readColumnValue(QDataStream& in, QVariant& value)
{
    quint32 type = 0;
    // Read only to move past it; the type and the value after it decide the result.
    qint8 isNull = 0;
    in >> type >> isNull;
    if (in.status() != QDataStream::Ok)
        return false;
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        value = QVariant();
        return true;
    case QMetaType::Bool: {
        qint8 flag = 0;
        in >> flag;
        value = bool(flag);
        break;
    }
    case QMetaType::Int: {
        qint32 number = 0;
        in >> number;
        // 32-bit numbers widen to 64 bits, so a column written as an int comes back as a qint64 of
        // equal value.
        value = qint64(number);
        break;
    }
    case QMetaType::UInt: {
        quint32 number = 0;
        in >> number;
        value = qint64(number);
        break;
    }
    case QMetaType::LongLong: {
        qint64 number = 0;
        in >> number;
        value = number;
        break;
    }
    case QMetaType::ULongLong: {
        quint64 number = 0;
        in >> number;
        value = number;
        break;
    }
    case QMetaType::Double: {
        double number = 0;
        in >> number;
        value = number;
        break;
    }
    case QMetaType::QString: {
        QString text;
        if (!readText(in, text))
            return false;
        value = text;
        break;
    }
    case QMetaType::QByteArray: {
        QByteArray blob;
        if (!readBytes(in, kMaxBlobBytes, blob))
            return false;
        value = blob;
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

bool readRecord(QDataStream& in, QVSyncRecord& record)
{
    quint32 count = 0;
    if (!readText(in, record.table) || !readText(in, record.key))
        return false;
    in >> record.clock;
    if (!readText(in, record.device))
        return false;
    in >> record.deleted >> count;
    if (in.status() != QDataStream::Ok || count > kMaxColumns)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QVariant value;
        if (!readText(in, name) || !readColumnValue(in, value))
            return false;
        // A name that comes twice keeps its last value.
        record.columns.insert(name, value);
    }
    return true;
}

} // namespace

QByteArray encodeSyncChanges(const QVSyncChanges& changes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kChangesFormat << quint32(changes.size());
    for (const QVSyncRecord& record : changes)
        out << record;
    return bytes;
}

std::optional<QVSyncChanges> decodeSyncChanges(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 format = 0;
    quint32 count = 0;
    in >> format >> count;
    if (in.status() != QDataStream::Ok || format != kChangesFormat)
        return std::nullopt;
    QVSyncChanges changes;
    // The count comes from the bytes and reserves nothing; the first record that can't be read
    // ends the loop.
    for (quint32 i = 0; i < count; ++i) {
        QVSyncRecord record;
        if (!readRecord(in, record))
            return std::nullopt;
        changes.append(std::move(record));
    }
    // Bytes left after the last record refuse the set, even though all its records were readable.
    if (!in.atEnd())
        return std::nullopt;
    return changes;
}

} // namespace rr

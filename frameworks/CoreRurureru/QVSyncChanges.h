#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace rr {

// One record as it travels: all its columns, or a tombstone, stamped with the hybrid logical
// clock and the device that wrote it.
struct QVSyncRecord {
    QString table;
    QString key;
    qint64 clock = 0;
    QString device;
    bool deleted = false;
    QVariantMap columns;

    // The greater version wins everywhere, so every vault ends with the same one.
    bool isNewerThan(qint64 otherClock, const QString& otherDevice) const
    {
        return clock != otherClock ? clock > otherClock : device > otherDevice;
    }
};
using QVSyncChanges = QList<QVSyncRecord>;

QByteArray encodeSyncChanges(const QVSyncChanges& changes);
// Nothing when the bytes are not a change set of a format this vault reads.
std::optional<QVSyncChanges> decodeSyncChanges(const QByteArray& bytes);

} // namespace rr

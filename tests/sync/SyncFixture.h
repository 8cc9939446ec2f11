#pragma once

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "sync/QVLocalFolderSyncManager.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QUuid>
#include <memory>

#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace rr::test {

// A vault with the sync engine and a sync key, changed through plain SQL (as the importers do).
class SyncVault {
  public:
    explicit SyncVault(const SecureBytes& key) : engine(vault.manager)
    {
        engine.prepare();
        engine.setSyncKey(key);
    }

    VeilDBManager& db() { return vault.manager; }

    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

    QString addCategory(const QString& name)
    {
        const QString id = newId();
        db().execute(QStringLiteral("INSERT INTO categories (id, name, created_at, updated_at) "
                                    "VALUES (?, ?, '2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
                     {id, name});
        return id;
    }
    QString addEntry(const QString& name, const QVariant& categoryId = {})
    {
        const QString id = newId();
        db().execute(QStringLiteral("INSERT INTO entries (id, category_id, name, created_at, updated_at) "
                                    "VALUES (?, ?, ?, '2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
                     {id, categoryId, name});
        return id;
    }
    QString addField(const QString& entryId, const QString& value)
    {
        const QString id = newId();
        db().execute(
            QStringLiteral("INSERT INTO fields (id, entry_id, type_id, value, created_at, updated_at) "
                           "VALUES (?, ?, '5B4C7D1E-0002-4A6B-9C2D-52555255524C', ?, "
                           "'2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
            {id, entryId, value});
        return id;
    }
    QString addAttachment(const QString& entryId, const QByteArray& data)
    {
        const QString id = newId();
        db().execute(
            QStringLiteral("INSERT INTO attachments (id, entry_id, name, size, data, created_at, updated_at) "
                           "VALUES (?, ?, 'file.bin', ?, ?, '2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
            {id, entryId, data.size(), data});
        return id;
    }

    // Every synced record, as text, for comparing vaults.
    QStringList dump()
    {
        QStringList lines;
        for (const QString& table : QVSyncEngine::syncedTables())
            for (const SQLRow& row :
                 db().rowsFor(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table))) {
                QStringList cells{table};
                for (const QVariant& cell : row)
                    cells.append(cell.typeId() == QMetaType::QByteArray
                                     ? QString::fromLatin1(cell.toByteArray().toHex())
                                     : cell.toString());
                lines.append(cells.join(u'|'));
            }
        return lines;
    }
    QString scalar(const QString& sql, const QVariantList& params = {})
    {
        return db().getScalar(sql, params).toString();
    }

    TestVault vault;
    QVSyncEngine engine;
};

// Gives the file at path an age of exactly the given seconds, to the nanosecond: a coarser one
// would leave a test less than a second before the age it checks goes up by one.
inline void setAge(const QString& path, qint64 seconds)
{
    timespec now{};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    const timespec when{now.tv_sec - seconds, now.tv_nsec};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Runs one operation through the folder on this thread and answers its error (none on success).
inline Error syncThroughFolder(SyncVault& vault, const QString& folder, int operation = QVSyncOperationSync,
                               int authority = QVConflictAuthorityNone)
{
    QVLocalFolderSyncManager manager;
    manager.setDbManager(&vault.db());
    manager.setLocalFolderURL(QUrl::fromLocalFile(folder));
    manager.setSelectedOperation(operation);
    manager.setConflictAuthority(authority);
    manager.startOperation();
    return manager.lastRunError();
}

} // namespace rr::test

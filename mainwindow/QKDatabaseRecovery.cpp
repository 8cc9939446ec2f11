/*
 * Copies a damaged vault's tables into a new database file and swaps the two files by renaming.
 * run() first proves the password by opening the vault, then lets the new database attach the
 * damaged file and copy its rows, and only then hands over to swapFiles(). Both databases are
 * closed before a file is moved. Database errors and failed moves come back as an Outcome, with
 * the new file removed when the copy fails.
 */
#include "mainwindow/QKDatabaseRecovery.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rr {

namespace {

// rename() replaces an existing target in one step but cannot cross filesystems; the paths used
// here all lie in the vault's folder.
bool renameItem(const QString& from, const QString& to, QString* reason)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// A rename changes the folder's entries, so the folder itself is synced to make it last through a
// power loss. This is best effort: a folder that cannot be opened is skipped.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Doubles inner quotes as SQL requires: a"b becomes "a""b".
QString quotedIdentifier(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The schema and table go into the statement unquoted, so callers pass fixed names. A table that
// does not exist gives an empty list, not an error.
QStringList columnsOf(VeilDBManager& manager, const QString& schema, const QString& table)
{
    QStringList columns;
    // table_info answers (cid, name, type, notnull, default, pk).
    for (const SQLRow& row : manager.rowsFor(QStringLiteral("PRAGMA %1.table_info(%2);").arg(schema, table)))
        columns.append(row.value(1).toString());
    return columns;
}

// The journal goes too, since SQLite could take a leftover one as belonging to a new file of the
// same name. Missing files do no harm.
void removeDatabaseFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

const QStringList& QKDatabaseRecovery::recoveredTables()
{
    static const QStringList tables{QStringLiteral("categories"), QStringLiteral("entries"),
                                    QStringLiteral("fields"), QStringLiteral("types")};
    return tables;
}

QKDatabaseRecovery::QKDatabaseRecovery(VeilDBManager& vault) : m_vault(vault), m_move(renameItem) {}

QString QKDatabaseRecovery::newDatabasePath() const
{
    return QFileInfo(m_vault.databasePath()).absoluteDir().filePath(QStringLiteral("new-skein.db"));
}

QString QKDatabaseRecovery::corruptDatabasePath() const
{
    return QFileInfo(m_vault.databasePath()).absoluteDir().filePath(QStringLiteral("skein-corrupt.db"));
}

QKDatabaseRecovery::Outcome QKDatabaseRecovery::run(const SecureString& password)
{
    // Opening again proves the password, also when the vault was left open.
    m_vault.closeDatabase();
    if (!m_vault.openRurureruDatabaseWithPassword(password)) {
        m_vault.closeDatabase();
        return {Result::WrongPassword, L("Incorrect Password"),
                L("The password you entered doesn't match the password of the corrupt database")};
    }
    // The damaged file is read through the new database only.
    m_vault.closeDatabase();

    const QString newPath = newDatabasePath();
    // A file left by an interrupted run must not be mixed with the new copy.
    removeDatabaseFile(newPath);
    try {
        VeilDBManager fresh(QUrl::fromLocalFile(newPath));
        // Set before creation, so that the new file is made with the vault's own iteration count.
        fresh.setKdfIterations(m_vault.kdfIterations());
        fresh.setDelegate(m_vault.delegate());
        if (Error failure; !fresh.createRurureruDatabaseWithPassword(password, &failure)) {
            removeDatabaseFile(newPath);
            return {Result::DatabaseFailed, L("The new database could not be created"),
                    failure.localizedDescription()};
        }
        try {
            // Path and password are bound as values, so quotes in them cannot break the statement.
            fresh.execute(QStringLiteral("ATTACH DATABASE ? AS corrupt KEY ?;"),
                          {m_vault.databasePath(), QVariant::fromValue(password)});
            copyTables(fresh);
            // copyTables() has committed by now; SQLite refuses to detach a database that a
            // transaction still uses.
            fresh.execute(QStringLiteral("DETACH DATABASE corrupt;"));
        } catch (...) {
            fresh.closeDatabase();
            throw;
        }
        fresh.closeDatabase();
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("Recovery of the vault failed: %1").arg(exception.message()));
        removeDatabaseFile(newPath);
        return {Result::DatabaseFailed, L("The damaged database could not be copied"), exception.message()};
    }
    return swapFiles();
}

void QKDatabaseRecovery::copyTables(VeilDBManager& fresh)
{
    // One transaction covers all the tables: an exception on the last one skips the commit for the
    // earlier ones too.
    DatabaseTransaction transaction(fresh);
    // Rows the new database was created with would otherwise mix or collide with the copied ones.
    for (const QString& table : recoveredTables())
        fresh.execute(QStringLiteral("DELETE FROM %1;").arg(table));
    for (const QString& table : recoveredTables()) {
        // By column name: a vault migrated along another path may order its columns differently.
        const QSet<QString> damaged = [&] {
            const QStringList columns = columnsOf(fresh, QStringLiteral("corrupt"), table);
            return QSet<QString>(columns.begin(), columns.end());
        }();
        // Columns found on one side only are left out. With id, title, old in the damaged table
        // and id, title, added in the new one, "id" and "title" are copied and added gets its
        // default.
        QStringList shared;
        for (const QString& column : columnsOf(fresh, QStringLiteral("main"), table)) {
            if (damaged.contains(column))
                shared.append(quotedIdentifier(column));
        }
        if (shared.isEmpty())
            throw DatabaseException(QStringLiteral("The damaged database has no table %1").arg(table));
        const QString columns = shared.join(QStringLiteral(", "));
        // The same list names the columns on both sides, so values land by name: INSERT INTO types
        // ("id") SELECT "id" FROM corrupt.types.
        fresh.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM corrupt.%1;").arg(table, columns));
    }
    transaction.commit();
}

QKDatabaseRecovery::Outcome QKDatabaseRecovery::swapFiles()
{
    const QString vaultPath = m_vault.databasePath();
    const QString newPath = newDatabasePath();
    const QString corruptPath = corruptDatabasePath();
    const QString folder = QFileInfo(vaultPath).absolutePath();
    const QString olderCorruptPath = corruptPath + QStringLiteral(".previous");
    QString reason;

    // Called only while the vault has its own name, either not yet moved or moved back, which is
    // what the message promises.
    auto failed = [&](const QString& why) {
        removeDatabaseFile(newPath);
        syncFolder(folder);
        QVLog(QStringLiteral("Recovery could not move the database files: %1").arg(why));
        return Outcome{Result::FileSwapFailed, L("The recovered database could not be put in place"),
                       L("Your database was left unchanged under its own name. %1").arg(why)};
    };

    // An older damaged copy is set aside until the swap has succeeded, so that a failure
    // leaves every file as it was.
    const bool hadOlderCorrupt = QFileInfo::exists(corruptPath);
    if (hadOlderCorrupt) {
        removeDatabaseFile(olderCorruptPath);
        if (!m_move(corruptPath, olderCorruptPath, &reason))
            return failed(reason);
    }
    // Passes no reason pointer, so the error that led here stays the one reported.
    auto restoreOlderCorrupt = [&] {
        if (hadOlderCorrupt)
            m_move(olderCorruptPath, corruptPath, nullptr);
    };
    if (!m_move(vaultPath, corruptPath, &reason)) {
        restoreOlderCorrupt();
        return failed(reason);
    }
    // Between these two moves no file has the vault's name, so a failure here must first move the
    // damaged file back.
    if (!m_move(newPath, vaultPath, &reason)) {
        QString undoReason;
        if (!m_move(corruptPath, vaultPath, &undoReason)) {
            // Nothing more can be done here; say where the vault is.
            syncFolder(folder);
            return {Result::FileSwapFailed, L("The recovered database could not be put in place"),
                    L("Your database is now named skein-corrupt.db in %1. %2").arg(folder, undoReason)};
        }
        restoreOlderCorrupt();
        return failed(reason);
    }
    // Both moves have succeeded, so the older damaged copy is no longer needed for an undo.
    if (hadOlderCorrupt)
        removeDatabaseFile(olderCorruptPath);
    syncFolder(folder);
    return {Result::Recovered, L("Created new database from corrupt db"),
            L("The new database has been moved into the standard location, the old database has been named "
              "skein-corrupt.db")};
}

} // namespace rr

/*
 * Lets a test play another device against the cloud server. Entries are written into its vault
 * with plain SQL, and sync() runs one whole operation and returns its error. The constructor does
 * not sign in, so the caller signs the client in before syncing.
 */
#pragma once

// One device of the cloud tests: a vault with the sync engine and the shared sync key, and a
// client of its own on the test's server.
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVCloudSyncManager.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"
#include "tests/support/CloudServerProcess.h"

#include <QUuid>

namespace rr::test {

inline QStringList entryNamesIn(VeilDBManager& manager)
{
    QStringList names;
    // Sorted by name, so the result can be compared with a fixed list.
    for (const SQLRow& row : manager.rowsFor(QStringLiteral("SELECT name FROM entries ORDER BY name")))
        names.append(row.value(0).toString());
    return names;
}

struct Device {
    explicit Device(const CloudServerProcess& server, const SecureBytes& key) : engine(vault.manager)
    {
        client.setServerURL(QUrl(QStringLiteral("https://localhost:%1").arg(server.port())));
        engine.prepare();
        engine.setSyncKey(key);
    }
    QString addEntry(const QString& name, const QString& secret)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        vault.manager.execute(
            QStringLiteral("INSERT INTO entries (id, name, created_at, updated_at) VALUES (?, ?, "
                           "'2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
            {id, name});
        vault.manager.execute(
            QStringLiteral(
                "INSERT INTO fields (id, entry_id, type_id, value, created_at, updated_at) VALUES (?, ?, "
                "'5B4C7D1E-0002-4A6B-9C2D-52555255524C', ?, '2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), id, secret});
        // The entry's id, which its field row refers to as well.
        return id;
    }
    QStringList entryNames() { return entryNamesIn(vault.manager); }
    // Each run gets a new manager, so only the vault, engine and client carry state between runs.
    // A null error means success.
    Error sync(int operation = QVSyncOperationSync)
    {
        QVCloudSyncManager manager(client);
        manager.setDbManager(&vault.manager);
        manager.setSelectedOperation(operation);
        manager.startOperation();
        return manager.lastRunError();
    }

    // Must stay above the engine, which is constructed from this vault's manager.
    TestVault vault;
    QVSyncEngine engine;
    QVCloudClient client;
};

} // namespace rr::test

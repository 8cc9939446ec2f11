#pragma once

#include "frameworks/CoreRurureru/QVSessionEngine.h"
#include "frameworks/CoreRurureru/QVSyncChanges.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>

namespace rr {

class VeilDBManager;

// What this vault knows of one remote (a folder, a phone, a cloud account...).
struct QVSyncRemote {
    QString identifier;
    QString name;
    int serviceType = 0;
    qint64 localCSNSeen = 0;     // the last local change set the remote holds
    qint64 remoteCSNApplied = 0; // the last remote change set applied here
    QByteArray generation;       // empty: never synced with it
    QDateTime updatedAt;

    bool isKnown() const { return !generation.isEmpty(); }
};

// The sync engine of one vault: the sync key, the capture of local changes, the numbered local
// change sets, applying remote ones, and the bookkeeping of remotes. Everything it keeps lives
// in the vault itself, in tables that never sync.
class QVSyncEngine : public QVSessionEngine {
  public:
    enum class Authority { LastWriter, Local, Remote };

    // The synced tables, parents first.
    static const QStringList& syncedTables();

    explicit QVSyncEngine(VeilDBManager& manager);
    VeilDBManager& manager() const { return m_manager; }

    // Installs the engine's tables and the capture triggers when missing; then every change,
    // whoever's SQL makes it, is recorded.
    void prepare();

    bool hasSyncKey();
    SecureBytes syncKey();
    // A different key makes every remote unknown again and drops the change sets kept for them.
    void setSyncKey(const SecureBytes& key);
    // Forgets the key, the remotes and the local change sets, so that another key can be stored.
    // The synced records stay.
    void deleteSyncKeyChangesetRemotesAndChangesetDb();
    SecureBytes generateSyncKey();
    QString deviceId();
    // Small values of the engine's own, kept in the vault (never synced).
    QVariant localValue(const QString& name);
    void setLocalValue(const QString& name, const QVariant& value);

    // Turns the recorded changes into the next numbered local change set, in one transaction.
    // Answers its number, or 0 when nothing changed.
    qint64 recordLocalChanges();
    qint64 lastLocalCSN();
    int numberOfChangesetsAfter(qint64 csn);
    // The change sets after csn (up to upTo, when given) merged: the last version of each record.
    QVSyncChanges localChangesAfter(qint64 csn, qint64 upTo = -1);
    // Every synced record and known deletion. restamp gives each a fresh clock, so that it wins
    // over every version other devices hold.
    QVSyncChanges snapshot(bool restamp);

    // Applies remote changes in one transaction: per record the newer version wins (or the
    // authority decides), parents before children, children of deleted parents dropped.
    // bookkeeping runs inside the same transaction. Cancel rolls everything back. replaceAll
    // first empties the synced tables (restore), in the same transaction.
    bool apply(const QVSyncChanges& changes, Authority authority, std::stop_token cancel,
               const std::function<void()>& bookkeeping, Error* error, bool replaceAll = false);

    QVSyncRemote remote(const QString& identifier);
    void saveRemote(const QVSyncRemote& remote);
    QList<QVSyncRemote> remotes();
    // Forgets this vault's record of a remote; the remote's own data stays as it is.
    void forgetRemote(const QString& identifier);
    // Drops local change sets that every known remote holds; all of them when none is known.
    void pruneQueue();
    // While an exchange runs, changes are queued also for the remote it is meeting.
    void setQueueHeld(bool held);

    // QVSessionEngine
    void startRecording() override;
    bool handOver(HandOver kind, std::stop_token cancel, Error* error) override;
    void stopRecording(bool releaseDatabase) override;
    // True while any engine of this process applies: every engine of a vault shares the database.
    bool isApplyingChanges() const override { return s_applying > 0; }

  private:
    void forgetRemotesAndChangesets();
    QStringList columnsOf(const QString& table);
    qint64 nextClock();
    void observeClock(qint64 clock);
    void saveRecordState(const QVSyncRecord& record);
    void clearSyncedRecords();
    bool hasKnownRemote();
    bool queueNeeded();
    void dropUnneededChangesets();
    void enqueue(qint64 csn, const QVSyncChanges& changes);
    void rewriteQueued(qint64 csn, const std::function<bool(const QVSyncRecord&)>& keep);
    void compactQueue();

    VeilDBManager& m_manager;
    static inline std::atomic_int s_applying = 0;
    bool m_prepared = false;
};

} // namespace rr

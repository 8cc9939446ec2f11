/*
 * Carries a sync run over a remote file store: each step method does its work, then either calls
 * performStep() to go on or bails with an error. The lock, the metadata and the change sets are
 * files in that store. Two notes kept as local values of the engine let a later run recognise what
 * an interrupted one left: the lock's revisions, and the name and revision of a change set the
 * metadata may not list yet. A change set counts as committed once the uploaded metadata lists it.
 */
#include "frameworks/CoreRurureru/QVFileStoreSyncManager.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QDir>

namespace rr {

namespace {
const QByteArray kLockContents = QByteArrayLiteral("Blarg123");
// Touching the lock this often keeps it younger than the stale age during long runs.
constexpr qint64 kLockRefreshMs = 30 * 1000;
// No metadata file of a real vault comes near this; a bigger one is not read.
constexpr qint64 kMetadataMaxBytes = 64LL * 1024 * 1024;
// Bounds even the size the metadata lists: a change set listed above this is refused without a
// download.
constexpr qint64 kChangesetMaxBytes = 1024LL * 1024 * 1024;

// The pointer leads into the given list and is valid only as long as that list lives and stays
// unchanged.
const QVRemoteFile* findFile(const QList<QVRemoteFile>& files, const QString& name)
{
    for (const QVRemoteFile& file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}
} // namespace

QString QVFileStoreSyncManager::text(QVFileStoreText which) const
{
    switch (which) {
    case QVFileStoreText::LockInUseReason:
        return L("Another Rurureru client is accessing your %1 data.  Please finish the operation with "
                 "them and retry")
            .arg(serviceName());
    case QVFileStoreText::UploadChangesReason:
        return L("Error uploading changes to %1").arg(serviceName());
    case QVFileStoreText::UploadMetadataReason:
        return L("Error uploading metadata file to %1").arg(serviceName());
    }
    return {};
}

// Forgets the lock state of the previous run in memory only. The note in the engine stays, because
// isOwnLeftoverLock() needs it to recognise a lock left behind.
void QVFileStoreSyncManager::startOperation()
{
    m_holdsLock = false;
    m_lockRevision.clear();
    QVSessionSyncManager::startOperation();
}

void QVFileStoreSyncManager::cancelCurrentTask()
{
    // Only the stop request: the run removes its own lock when it stops, and a lock this run
    // does not hold is another device's.
    QVSessionSyncManager::cancelCurrentTask();
}

void QVFileStoreSyncManager::stepCheckDirectoryRun()
{
    logLine(QStringLiteral("stepCheckDirectory"));
    Error error;
    if (!store().isUsable(&error))
        return bailWithError(error);
    // An existing folder jumps straight to the lock check; otherwise the run goes on to the
    // following step.
    performStep(store().hasFolder(cancelToken()) ? stepCheckLock : nextStep());
}

void QVFileStoreSyncManager::stepCreateDirectoryRun()
{
    logLine(QStringLiteral("stepCreateDirectory"));
    Error error;
    if (!store().ensureFolder(cancelToken(), &error))
        return bailWithError(error);
    performStep(nextStep());
}

// The store's identifier is part of the key, so that notes about different remotes do not mix.
QString QVFileStoreSyncManager::lockNoteName()
{
    return QStringLiteral("remote_lock:") + store().identifier();
}

// Several revisions are stored one per line. An empty list stores an empty text, which means that
// no lock is noted.
void QVFileStoreSyncManager::noteLock(const QStringList& revisions)
{
    engine()->setLocalValue(lockNoteName(), revisions.join(u'\n'));
}

// With "a" and "b" noted, a lock of revision "b" is this device's own. Splitting an empty note
// would give one empty entry that matches a lock without a revision, hence both tests for
// emptiness.
bool QVFileStoreSyncManager::isOwnLeftoverLock(const QVRemoteFile& lock)
{
    const QString note = engine()->localValue(lockNoteName()).toString();
    return !note.isEmpty() && !lock.revision.isEmpty() &&
           note.split(u'\n').contains(QString::fromLatin1(lock.revision));
}

// Goes on only when there is no lock or when this device's own leftover could be removed. Any
// other lock ends the run, even a stale one that was just deleted; the user then has to start the
// sync again.
void QVFileStoreSyncManager::stepCheckLockRun()
{
    logLine(QStringLiteral("stepCheckLock"));
    QDateTime now;
    Error error;
    const std::optional<QList<QVRemoteFile>> files = store().list(&now, cancelToken(), &error);
    if (!files)
        return bailWithErrorCode(ErrorDownload, L("Unable to download sync data"),
                                 error.localizedFailureReason());
    const QVRemoteFile* lock = findFile(*files, syncLockFileName());
    if (!lock)
        return performStep(nextStep());
    // This device's own lock, left by a run that was killed: nobody else holds the remote.
    if (isOwnLeftoverLock(*lock)) {
        logLine(QStringLiteral("removing the sync lock left by an interrupted run"));
        // If the removal fails, the lock is judged by its age like any other.
        if (removeLock(lock->revision))
            return performStep(nextStep());
    }
    // The current time is the one list() filled in, not one read from the local clock here. A lock
    // exactly at the limit still counts as in use, and so does one whose time lies ahead of now,
    // since its age is negative.
    const qint64 age = lock->modified.secsTo(now);
    if (age > kStaleLockSeconds) {
        // Only the version judged stale: a lock taken again since then stays.
        if (removeLock(lock->revision))
            return bailWithErrorCode(
                ErrorLock, L("Sync lock found that's older than two minutes"),
                L("Found a sync lock that's older than two minutes.  We deleted this sync lock, "
                  "please re-try sync as long as another Rurureru client isn't currently syncing"));
    }
    bailWithErrorCode(ErrorLock, L("Sync lock in use"), text(QVFileStoreText::LockInUseReason));
}

// Two devices can both pass stepCheckLock before either has a lock, so the creation has to be a
// putIfAbsent(): the one that finds the file already there fails. m_holdsLock is set only after
// success, because didBail() deletes the lock when it is set.
void QVFileStoreSyncManager::stepCreateLockRun()
{
    logLine(QStringLiteral("stepCreateLock"));
    if (delegate()) {
        const QString scratch = delegate()->directoryURLForTemporaryDocuments().toLocalFile();
        if (!scratch.isEmpty())
            AtomicFile::write(QDir(scratch).filePath(syncLockFileName()),
                              kLockContents); // a failure is harmless
    }
    Error error;
    // Noted before it can appear, so that a run killed at any moment leaves a lock this device
    // knows as its own.
    const std::optional<QVRemoteFile> lock = store().putIfAbsent(
        syncLockFileName(), kLockContents, cancelToken(), &error,
        [this](const QByteArray& revision) { noteLock({QString::fromLatin1(revision)}); });
    if (!lock)
        return bailWithErrorCode(
            ErrorUpload, L("Unable to upload Sync Lock File"),
            L("Failed to create sync lock file %1").arg(store().location(syncLockFileName())));
    m_holdsLock = true;
    m_lockRevision = lock->revision;
    m_lockRefreshedAt = QDateTime::currentMSecsSinceEpoch();
    // Replaces the revision noted while staging with the one the store reported, which is also
    // what the later removal passes along.
    noteLock({QString::fromLatin1(m_lockRevision)});
    performStep(nextStep());
}

// Keeps the lock young between steps, relying on step numbers that grow in running order. After a
// refresh at 0 s, steps at 10 s and 29 s do nothing and one at 31 s touches the lock. A failed
// touch does not end the run.
void QVFileStoreSyncManager::willRunStep(int step)
{
    if (!m_holdsLock || step <= stepCreateLock)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lockRefreshedAt < kLockRefreshMs)
        return;
    // Set before the attempt, so that after a failure the next try also waits the full interval
    // instead of coming with each step.
    m_lockRefreshedAt = now;
    Error error;
    const QString held = QString::fromLatin1(m_lockRevision);
    const std::optional<QVRemoteFile> lock =
        store().touch(syncLockFileName(), cancelToken(), &error, [this, &held](const QByteArray& revision) {
            // Both revisions are noted while the touch is under way: a run killed now may leave
            // the lock in its old or its new version, and either must be known as its own.
            noteLock({held, QString::fromLatin1(revision)});
        });
    if (lock) {
        m_lockRevision = lock->revision;
        noteLock({QString::fromLatin1(m_lockRevision)});
    }
}

void QVFileStoreSyncManager::stepCheckForMetaRun()
{
    logLine(QStringLiteral("stepCheckForMeta"));
    // Comes before list(), so that the listing shows the folder as recover() leaves it.
    store().recover(cancelToken());
    Error error;
    const std::optional<QList<QVRemoteFile>> files = store().list(nullptr, cancelToken(), &error);
    if (!files)
        return bailWithErrorCode(ErrorDownload, L("Unable to download sync data"),
                                 error.localizedFailureReason());
    m_takenChangesetNames.clear();
    // The number is cut out of the name, then the whole name is checked against it. For a name of
    // the form "a-b-12.c", the part after the second dash is "12.c" and the part before its dot
    // gives 12. A part that is no number gives 0.
    for (const QVRemoteFile& file : *files)
        if (isChangesetFileName(file.name, file.name.section(u'-', 2).section(u'.', 0, 0).toLongLong()))
            m_takenChangesetNames.insert(file.name);
    const bool hasMetadata = findFile(*files, rurureruMetadataFileName());
    // Without metadata nothing lists a change set this device left.
    if (!hasMetadata)
        dropOwnUncommittedUpload(false);
    performStep(hasMetadata ? stepDownloadMeta : nextStep());
}

// The value under this key has two lines: the change set's file name and the revision staged for
// it.
QString QVFileStoreSyncManager::uploadNoteName()
{
    return QStringLiteral("remote_upload:") + store().identifier();
}

// With listed set, the metadata already names the file, so it is committed and stays; only the
// note is cleared. An empty note splits into one part, not two, and means that nothing is pending.
// The note is cleared even when the removal fails, and the name then stays among the taken ones.
void QVFileStoreSyncManager::dropOwnUncommittedUpload(bool listed)
{
    const QStringList note = engine()->localValue(uploadNoteName()).toString().split(u'\n');
    if (note.size() != 2)
        return;
    // Uploaded by a run that stopped before its metadata went up: nobody else knows of it.
    Error error;
    if (!listed && store().remove(note.first(), cancelToken(), &error, note.last().toLatin1()))
        m_takenChangesetNames.remove(note.first());
    engine()->setLocalValue(uploadNoteName(), QString());
}

void QVFileStoreSyncManager::stepUploadFirstChangesRun()
{
    if (numberOfChangesetsInOutputQ() < 1)
        return performStep(nextStep());
    _uploadChanges();
}

void QVFileStoreSyncManager::stepUploadFirstMetaRun()
{
    _uploadMetaDb();
}

void QVFileStoreSyncManager::stepDownloadMetaRun()
{
    logLine(QStringLiteral("stepDownloadMeta"));
    Error error;
    if (!store().download(rurureruMetadataFileName(), kMetadataMaxBytes, rurureruMetaDbURL().toLocalFile(),
                          cancelToken(), &error))
        return bailWithErrorCode(ErrorDownload, L("Unable to download sync data"),
                                 error.localizedFailureReason());
    if (!attachRurureruMetaDb())
        return bailWithErrorCode(
            ErrorMetadata, L("Failed to open remote metadata file"),
            L("Your local Sync Key may not match the Sync Key used to create the metadata file"));
    {
        // Only the file name is needed for the comparison with the metadata's list. Without a note
        // it is empty, and dropOwnUncommittedUpload() returns early.
        const QString pending = engine()->localValue(uploadNoteName()).toString().section(u'\n', 0, 0);
        bool listed = false;
        for (const QVSyncMetadata::Changeset& changeset : metadata()->changesets)
            listed = listed || changeset.fileName == pending;
        // Done before any upload of this run, because the leftover may hold the very name chosen
        // below, and _uploadChanges() never replaces an existing file.
        dropOwnUncommittedUpload(listed);
    }
    m_maxCSNFromMeta = getMaxRemoteCSNFromMetaDb();
    // If the highest number in the metadata is 41, this run's change set is named for 42.
    m_remoteFilename = changesetFileName(m_maxCSNFromMeta + 1);
    logLine(QStringLiteral("Remote filenaeme is currently = %1").arg(m_remoteFilename));
    performStep(nextStep());
}

void QVFileStoreSyncManager::stepDownloadFilesRun()
{
    const qsizetype total = m_filesToDownload.size();
    logLine(QStringLiteral("total files to download = %1").arg(total));
    if (total < 1)
        return performStep(nextStep());
    m_pulledChanges = true;
    QList<RemoteFile> downloaded;
    for (const RemoteFile& file : m_filesToDownload) {
        // The name becomes part of a local path below, so one that does not fit its number is
        // refused before anything is fetched under it.
        if (!isChangesetFileName(file.name, file.csn))
            return bailWithErrorCode(ErrorMetadata, L("Failed to open remote metadata file"),
                                     L("The remote metadata file lists a file under an invalid name"));
        Error error;
        // The metadata is sealed, so its sizes are the writer's: a file grown since is not read.
        const bool copied =
            file.size > 0 && file.size <= kChangesetMaxBytes &&
            store().download(file.name, file.size, QDir(m_temporaryDocumentsPath).filePath(file.name),
                             cancelToken(), &error);
        // A listed size of 0 or above the limit skips download() and leaves the error null, so one
        // is made here. The store's own too-large error is replaced as well, so that both cases
        // name the file.
        if (!copied && (error.isNull() || (error.domain() == QVRemoteFileStore::ErrorDomain &&
                                           error.code() == QVRemoteFileStore::ErrorTooLarge)))
            error =
                Error(QVRemoteFileStore::ErrorDomain, QVRemoteFileStore::ErrorTooLarge, L("Download failed"),
                      L("%1 is larger than the metadata file lists").arg(file.name));
        if (!copied)
            return bailWithErrorCode(ErrorDownload, L("Download failed"), error.localizedFailureReason());
        downloaded.append(file);
        if (delegate() && delegate()->answersUpdateSyncProgressStatus())
            delegate()->syncManagerUpdateSyncProgressStatus(
                *this, L("Downloading Files (%1/%2)").arg(downloaded.size()).arg(total));
    }
    // Assigned only when the whole list has arrived; a failure halfway leaves the member
    // untouched.
    m_filesDownloaded = downloaded;
    performStep(nextStep());
}

void QVFileStoreSyncManager::stepUploadChangesRun()
{
    logLine(QStringLiteral("stepUploadMetaAndChanges"));
    logLine(QStringLiteral("Number of changesets q'd = %1").arg(numberOfChangesetsInOutputQ()));
    // A restore uploads no change sets, even when some are queued.
    if (selectedOperation() != QVSyncOperationRestore && numberOfChangesetsInOutputQ() >= 1) {
        m_pushedChanges = true;
        return _uploadChanges();
    }
    performStep(nextStep());
}

void QVFileStoreSyncManager::stepUploadMetaRun()
{
    _uploadMetaDb();
}

void QVFileStoreSyncManager::_uploadChanges()
{
    // Never over an existing file: a change set another device committed stays as it is.
    const QString name = m_remoteFilename;
    // Name and revision are noted from the staging callback, so that a run stopped before its
    // metadata goes up leaves a file that dropOwnUncommittedUpload() can find and remove.
    upload(name, changesetOutputURL().toLocalFile(), text(QVFileStoreText::UploadChangesReason), false,
           [this, &name](const QByteArray& revision) {
               engine()->setLocalValue(uploadNoteName(), name + u'\n' + QString::fromLatin1(revision));
           });
}

void QVFileStoreSyncManager::_uploadMetaDb()
{
    upload(rurureruMetadataFileName(), rurureruMetaDbURL().toLocalFile(),
           text(QVFileStoreText::UploadMetadataReason), true, {});
    // With the metadata uploaded, the change set is no longer a leftover. After a failure the note
    // stays, so that a later run can check it against the metadata.
    if (!bailingWithError())
        engine()->setLocalValue(uploadNoteName(), QString());
}

// Tries to create the file first and replaces it only when the store says it exists and the caller
// allows that. For a change set, an existing name therefore ends the run. An unreadable source
// skips the store and is reported with the read error.
void QVFileStoreSyncManager::upload(const QString& name, const QString& source, const QString& reason,
                                    bool replaceExisting, const QVRemoteFileStore::Staged& staged)
{
    Error error;
    std::optional<QByteArray> contents = readLocalFile(source, &error);
    bool done = false;
    if (contents) {
        done = store().putIfAbsent(name, *contents, cancelToken(), &error, staged).has_value();
        if (!done && replaceExisting && QVRemoteFileStore::isAlreadyExists(error))
            done = store().replace(name, *contents, cancelToken(), &error);
    }
    if (!done)
        return bailWithErrorCode(ErrorUpload, error.localizedDescription(), reason);
    performStep(nextStep());
}

void QVFileStoreSyncManager::preprocessOverwriteOperationWithCompletion(std::function<void(bool)> completion)
{
    // The base gets an empty completion, so that the caller's is called here, once the remote
    // files have been dealt with.
    QVSessionSyncManager::preprocessOverwriteOperationWithCompletion({});
    const auto done = [&completion](bool success) {
        if (completion)
            completion(success);
    };
    if (!store().hasFolder(cancelToken()))
        return done(true);
    Error error;
    const std::optional<QList<QVRemoteFile>> files = store().list(nullptr, cancelToken(), &error);
    // Starts as false when the listing failed, and the loop then has nothing to go through.
    // remove() stands left of the && so that it is still called for the remaining files after one
    // has failed.
    bool removed = files.has_value();
    // Everything but the lock this run holds.
    for (const QVRemoteFile& file : files.value_or(QList<QVRemoteFile>()))
        if (file.name != syncLockFileName())
            removed = store().remove(file.name, cancelToken(), &error) && removed;
    if (!removed)
        bailWithError(error);
    done(removed);
}

void QVFileStoreSyncManager::cleanupDeleteLock()
{
    logLine(QStringLiteral("cleaning up deleting lock"));
    QVSessionSyncManager::cleanupDeleteLock();
    deleteSyncLockWithCompletion();
    QVSessionSyncManager::cleanupDeleteChangesetQ();
}

void QVFileStoreSyncManager::didBail()
{
    // A failed run lets the other devices in at once instead of after the stale age.
    if (m_holdsLock)
        deleteSyncLockWithCompletion();
}

void QVFileStoreSyncManager::deleteSyncLockWithCompletion(std::function<void(bool)> completion)
{
    const bool removed = removeLock(m_holdsLock ? m_lockRevision : QByteArray());
    if (completion)
        completion(removed);
}

bool QVFileStoreSyncManager::removeLock(const QByteArray& revision)
{
    Error error;
    // Passes an empty token instead of cancelToken(), so that a cancelled run can still take its
    // lock away.
    const bool removed = store().remove(syncLockFileName(), {}, &error, revision);
    if (!removed)
        logLine(QStringLiteral("there was an error deleting the sync lock = %1")
                    .arg(error.localizedFailureReason()));
    // A lock this run held is given up even when its removal failed: willRunStep() then stops
    // refreshing it and it can grow stale. A failed removal of a lock not held here leaves the
    // note alone.
    if (removed || m_holdsLock) {
        m_holdsLock = false;
        if (engine())
            noteLock({});
    }
    return removed;
}

} // namespace rr

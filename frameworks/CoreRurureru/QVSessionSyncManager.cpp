/*
 * Runs one sync between the open vault and a remote as a chain of steps driven by the loop in
 * startOperation. A step names its successor through performStep or ends the run by bailing, and
 * both outcomes of a run meet in finish. Remote change sets are unsealed and applied before local
 * changes are sealed into a new numbered change set and listed in the metadata. m_remote carries
 * this device's position: the generation, the highest remote number applied and the last local
 * number sent. The mutex guards only the stop source and the run's error; the other state belongs
 * to the thread running the loop.
 */
#include "frameworks/CoreRurureru/QVSessionSyncManager.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionApplyDelegate.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Semaphore.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QUuid>

namespace rr {

namespace {
constexpr quint32 kMetadataFormat = 1;
// Above this the apply delegate hears of the change sets first.
constexpr qint64 kLargeChangesetBytes = 1024 * 1024;
constexpr double kStepDelta = 5.0;

} // namespace

// Nothing means that the file could not be opened. An empty file gives an empty array instead, so
// callers must test the optional and not the length.
std::optional<QByteArray> QVSessionSyncManager::readLocalFile(const QString& path, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), int(file.error()),
                           L("The file could not be read"),
                           QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

// The token is a copy tied to the current run's stop source. It keeps its meaning after
// startOperation has put a new source in place for the next run.
std::stop_token QVSessionSyncManager::cancelToken() const
{
    std::lock_guard lock(m_mutex);
    return m_cancel.get_token();
}

QString QVSyncManager::nameForOperation(int operation)
{
    switch (operation) {
    case QVSyncOperationOverwrite:
        return L("Overwrite");
    case QVSyncOperationRestore:
        return L("Restore");
    case QVSyncOperationMerge:
        return L("Merge");
    default:
        return L("Sync");
    }
}

// Gives 0 for an empty list, so the first change set of a new remote gets number 1.
qint64 QVSyncMetadata::maxCSN() const
{
    qint64 max = 0;
    for (const Changeset& changeset : changesets)
        max = std::max(max, changeset.csn);
    return max;
}

QByteArray QVSyncMetadata::encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned so that devices built with different Qt releases write and read
    // the same layout. The fields and their order must match decode; a changed layout needs
    // another kMetadataFormat, which decode then refuses in older programs.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMetadataFormat << generation << keyCheck << quint32(changesets.size());
    for (const Changeset& changeset : changesets)
        out << changeset.csn << changeset.fileName << changeset.originDevice << changeset.size
            << changeset.createdAt;
    return bytes;
}

std::optional<QVSyncMetadata> QVSyncMetadata::decode(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 format = 0;
    quint32 count = 0;
    QVSyncMetadata metadata;
    in >> format >> metadata.generation >> metadata.keyCheck >> count;
    if (in.status() != QDataStream::Ok || format != kMetadataFormat)
        return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
        Changeset changeset;
        in >> changeset.csn >> changeset.fileName >> changeset.originDevice >> changeset.size >>
            changeset.createdAt;
        // Checked in every round because the count comes from the file: a count of four billion in
        // a short file ends at the first entry that cannot be read, instead of adding empty
        // entries until memory runs out.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        metadata.changesets.append(changeset);
    }
    // Bytes left over mean that the layout is not the one expected, so the whole metadata is
    // refused and not just the tail.
    if (!in.atEnd())
        return std::nullopt;
    return metadata;
}

QString changesetFileName(qint64 csn)
{
    return QStringLiteral("rurureru-changesets-%1.db").arg(csn);
}

bool isChangesetFileName(const QString& name, qint64 csn)
{
    // At most 18 digits keeps the number inside a qint64. The comparison below then ties the name
    // to its listed number: "rurureru-changesets-12.db" passes with 12 but not with 13, and a name
    // with a path separator or a leading zero never passes.
    static const QRegularExpression form(QStringLiteral("^rurureru-changesets-[1-9][0-9]{0,17}\\.db$"));
    return csn > 0 && form.match(name).hasMatch() && name == changesetFileName(csn);
}

QVSessionSyncManager::QVSessionSyncManager() = default;

QVSessionSyncManager::~QVSessionSyncManager() = default;

// The manager is not owned and the engine is built on a reference to it, so it must outlive its
// use here. Setting the same manager again keeps the engine; null drops it, and the next run then
// ends in stepPrepareRun.
void QVSessionSyncManager::setDbManager(VeilDBManager* manager)
{
    if (m_manager == manager)
        return;
    m_manager = manager;
    m_engine = manager ? std::make_shared<QVSyncEngine>(*manager) : nullptr;
}

// Lies in the folder of the current run, so the path is only meaningful between stepPrepareRun,
// which chooses that folder, and finish, which removes it.
QUrl QVSessionSyncManager::changesetOutputURL() const
{
    return QUrl::fromLocalFile(m_temporaryDocumentsPath + QStringLiteral("/changesets-out.db"));
}

QUrl QVSessionSyncManager::rurureruMetaDbURL() const
{
    return QUrl::fromLocalFile(m_temporaryDocumentsPath + QStringLiteral("/metadata.db"));
}

QString QVSessionSyncManager::logLine(const QString& text) const
{
    QVLogger::sharedLogger().addTextToLog(text);
    return text;
}

Error QVSessionSyncManager::lastRunError() const
{
    std::lock_guard lock(m_mutex);
    return m_runError;
}

// Runs the whole operation on the calling thread and returns when it has ended. Steps do not call
// each other: performStep only notes the next number and this loop picks it up, so the stack stays
// flat and cancellation is tested between steps.
void QVSessionSyncManager::startOperation()
{
    {
        std::lock_guard lock(m_mutex);
        // A stop request cannot be withdrawn, so every run needs a new source. A cancel that
        // arrives before this line therefore does not affect the run that starts here.
        m_cancel = std::stop_source();
        m_runError = Error();
    }
    m_finished = false;
    m_bailing = false;
    m_pulledChanges = false;
    m_pushedChanges = false;
    m_setupNewRemote = false;
    m_overwritePrepared = false;
    m_outputCount = 0;
    // -1 means that no local position was taken in this run; cleanupDeleteChangesetQ then leaves
    // localCSNSeen as it was. 0 would not do, since it is a possible position.
    m_outputLocalCSN = -1;
    m_uploadedCSN = 0;
    m_appliedCSN = 0;
    m_progress = 0;
    m_metadata.reset();
    m_remoteFilename.clear();
    m_maxCSNFromMeta = 0;
    m_filesToDownload.clear();
    m_filesDownloaded.clear();
    m_takenChangesetNames.clear();
    m_remoteVersions.clear();
    m_queueHeld = false;

    if (m_delegate) {
        Semaphore started(0);
        // The run blocks until the delegate calls the completion, and a delegate that never calls
        // it hangs the run. It must be called once only, as the semaphore is a local that is gone
        // after the wait.
        m_delegate->syncManagerDidStartOperation(*this, m_selectedOperation,
                                                 [&started] { started.signal(); });
        started.wait();
    }
    m_nextStep = stepPrepare;
    while (!m_finished) {
        const int step = m_nextStep;
        // Cleared before the step runs, so a step that returns without choosing a successor leaves
        // 0 and is caught in the next round instead of being run again.
        m_nextStep = 0;
        if (step == 0) {
            // A step that neither went on nor ended would leave the run hanging.
            bailWithErrorCode(ErrorApply, L("Sync stopped unexpectedly"), L("A sync step did not finish"));
            break;
        }
        if (m_cancel.stop_requested()) {
            bailWithErrorCode(ErrorCancelled, L("Sync cancelled"), L("The sync was cancelled"));
            break;
        }
        m_currentStep = step;
        if (m_stepObserver)
            m_stepObserver(step);
        try {
            // An exception from a step becomes an ordinary failure here, so finish still removes
            // the run folder, clears the key and tells the delegate. If the step had already ended
            // the run, the bail does nothing.
            willRunStep(step);
            runStep(step);
        } catch (const std::exception& exception) {
            bailWithErrorCode(ErrorApply, L("Sync failed"), QString::fromUtf8(exception.what()));
        }
    }
}

void QVSessionSyncManager::runStep(int step)
{
    switch (step) {
    case stepPrepare:
        return stepPrepareRun();
    case stepCheckDirectory:
        return stepCheckDirectoryRun();
    case stepCreateDirectory:
        return stepCreateDirectoryRun();
    case stepCheckLock:
        return stepCheckLockRun();
    case stepCreateLock:
        return stepCreateLockRun();
    case stepCheckForMeta:
        // An overwrite empties the remote once this run holds it.
        if (m_selectedOperation == QVSyncOperationOverwrite && !m_overwritePrepared) {
            // Set before the call, so coming back to this step in the same run does not empty the
            // remote a second time.
            m_overwritePrepared = true;
            bool prepared = false;
            // The result is read right after the call and the lambda refers to a local, so an
            // implementation must call the completion before it returns.
            preprocessOverwriteOperationWithCompletion([&prepared](bool success) { prepared = success; });
            if (!prepared) {
                if (!m_bailing)
                    bailWithErrorCode(ErrorUpload, L("Unable to overwrite the remote"),
                                      L("The remote could not be emptied"));
                return;
            }
        }
        return stepCheckForMetaRun();
    case stepDownloadLegacyDb:
        return stepDownloadLegacyDbRun();
    case stepImportLegacyDb:
        return stepImportLegacyDbRun();
    case stepUploadFirstChanges:
        if (m_selectedOperation == QVSyncOperationRestore)
            return bailWithErrorCode(ErrorNothingToRestore, L("Nothing to restore"),
                                     L("The remote holds no Rurureru sync data yet"));
        setUpNewRemote();
        // setUpNewRemote returns nothing and reports a failure only by ending the run, so this
        // test keeps the upload from starting with files that were not written.
        if (m_finished)
            return;
        return stepUploadFirstChangesRun();
    case stepUploadFirstMeta:
        return stepUploadFirstMetaRun();
    case stepDeleteLegacyDb:
        return stepDeleteLegacyDbRun();
    case stepDownloadMeta:
        return stepDownloadMetaRun();
    case stepReadMeta:
        return stepReadMetaRun();
    case stepDownloadFiles:
        return stepDownloadFilesRun();
    case stepApplyChanges:
        return stepApplyChangesRun();
    case stepPrepareUpload:
        return stepPrepareUploadRun();
    case stepUploadChanges:
        return stepUploadChangesRun();
    case stepUploadMeta:
        return stepUploadMetaRun();
    default:
        return cleanupDeleteLock();
    }
}

// Notes the step for the loop in startOperation and moves the progress on. After the run has ended
// it does nothing, so a late call cannot revive it.
void QVSessionSyncManager::performStep(int step, void* context)
{
    (void)context;
    if (m_finished)
        return;
    m_nextStep = step;
    advance({});
}

// Relies on the step numbers following each other in running order. Deleting the old database ends
// the branch for a new remote, so it goes to the finish and not on to the metadata download that
// has the next number.
int QVSessionSyncManager::nextStep() const
{
    return m_currentStep == stepDeleteLegacyDb ? stepFinish : m_currentStep + 1;
}

void QVSessionSyncManager::advance(const QString& status)
{
    // The reported steps add up to at most 100: with 5 a step, the twentieth call reaches 100 and
    // later ones are dropped. Nothing is reported while a run is failing.
    if (!m_delegate || m_bailing || m_progress + kStepDelta > 100)
        return;
    m_progress += kStepDelta;
    m_delegate->syncManagerDidAdvanceOperation(*this, m_selectedOperation, kStepDelta, status);
}

void QVSessionSyncManager::stepPrepareRun()
{
    if (!m_engine)
        return bailWithErrorCode(ErrorNoSyncKey, L("No vault is open"), L("Open the vault, then retry"));
    m_engine->prepare();
    // The key stays in this object for the whole run, since every later seal and unseal uses it,
    // and is cleared in finish. The length test also covers a vault without a key.
    m_syncKey = m_engine->syncKey();
    if (m_syncKey.size() != QVSyncSeal::kSyncKeyBytes)
        return bailWithErrorCode(ErrorNoSyncKey, L("No Sync Key present"), L("Sync Key needed to sync"));
    m_engine->recordLocalChanges();
    m_remote = m_engine->remote(remoteIdentifier());
    m_remote.name = m_accountName;
    m_remote.serviceType = serviceType();

    QString base = m_delegate ? m_delegate->directoryURLForTemporaryDocuments().toLocalFile() : QString();
    if (base.isEmpty())
        base = QDir::tempPath();
    // A private folder per run: leftovers of an interrupted run never block the next one.
    m_temporaryDocumentsPath =
        base + QStringLiteral("/sync-run-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(m_temporaryDocumentsPath) ||
        !QFile::setPermissions(m_temporaryDocumentsPath,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return bailWithErrorCode(ErrorDownload, L("Unable to prepare sync"),
                                 L("The folder for temporary sync files could not be created"));
    m_legacyDbLocalPath = m_temporaryDocumentsPath + QLatin1Char('/') + legacyDbName();
    performStep(nextStep());
}

void QVSessionSyncManager::stepImportLegacyDbRun()
{
    // No older single-file scheme was ever written by this program: nothing can be taken in.
    if (QFile::exists(m_legacyDbLocalPath))
        warnWithErrorCode(ErrorDownload, L("Old sync data ignored"),
                          L("The remote holds sync data of an older kind, which this version does not read"));
    performStep(stepUploadFirstChanges);
}

// Starts a fresh history on a remote without metadata: a new generation, change set numbers from 1
// and a snapshot of the whole vault. It prepares the local files only; the uploads are left to the
// steps that follow.
void QVSessionSyncManager::setUpNewRemote()
{
    m_setupNewRemote = true;
    // The counter must exceed the last one known even if this device's clock is behind: with 5000
    // known and a clock at 4000 it becomes 5001. Otherwise stepReadMetaRun would take the new
    // generation for an outdated copy.
    const quint64 counter = std::max<quint64>(QVSyncSeal::generationCounter(m_remote.generation) + 1,
                                              quint64(QDateTime::currentMSecsSinceEpoch()));
    QVSyncMetadata metadata;
    metadata.generation = QVSyncSeal::newGeneration(counter);
    metadata.keyCheck = QVSyncSeal::keyCheck(m_syncKey, metadata.generation);
    m_metadata = metadata;
    m_maxCSNFromMeta = 0;
    m_remoteFilename = changesetFileName(1);
    m_remote.remoteCSNApplied = 0;
    holdQueue();
    // Read before the snapshot, so a change numbered after this line stays queued even when the
    // snapshot holds it too. It may be sent twice but is not lost.
    m_outputLocalCSN = m_engine->lastLocalCSN();
    if (!writeOutput(m_engine->snapshot(false)) || !writeMetadata())
        return bailWithErrorCode(ErrorUpload, L("Unable to prepare sync data"),
                                 L("The files to upload could not be written"));
}

// Opens the downloaded metadata. The generation is read from the sealed file first because unseal
// needs it, and must then agree with the one inside, whose key check must fit the sync key.
// m_metadata is replaced only when all of this holds; every kind of failure gives the same false.
bool QVSessionSyncManager::attachRurureruMetaDb()
{
    const std::optional<QByteArray> sealed = readLocalFile(rurureruMetaDbURL().toLocalFile());
    if (!sealed)
        return false;
    const std::optional<QByteArray> generation = QVSyncSeal::sealedGeneration(*sealed);
    if (!generation)
        return false;
    const std::optional<QByteArray> plain = QVSyncSeal::unseal(
        m_syncKey, QVSyncSeal::FileKind::Metadata, *generation, rurureruMetadataFileName(), *sealed);
    if (!plain)
        return false;
    std::optional<QVSyncMetadata> metadata = QVSyncMetadata::decode(*plain);
    if (!metadata || metadata->generation != *generation ||
        metadata->keyCheck != QVSyncSeal::keyCheck(m_syncKey, metadata->generation))
        return false;
    m_metadata = std::move(metadata);
    return true;
}

// Compares the remote's metadata, which must already be in m_metadata, with the position this
// device last saved, and then picks the files to download. Say this device knows a generation with
// counter 10. Counter 9 is refused as outdated for every operation. Counter 12 means that somebody
// started over: a plain sync stops so that the user can choose, while the other operations go on
// and count from 0.
void QVSessionSyncManager::stepReadMetaRun()
{
    const QByteArray generation = m_metadata->generation;
    const bool sameGeneration = m_remote.isKnown() && generation == m_remote.generation;
    if (m_remote.isKnown() && !sameGeneration) {
        if (QVSyncSeal::generationCounter(generation) < QVSyncSeal::generationCounter(m_remote.generation))
            return bailWithErrorCode(
                ErrorMetadata, L("Failed to open remote metadata file"),
                L("The remote metadata file is older than the one this device last synced with"));
        if (m_selectedOperation == QVSyncOperationSync)
            return bailWithErrorCode(
                ErrorRemoteOverwritten, L("The sync data was overwritten by another device"),
                L("Choose Restore or Merge to go on. Your changes stay queued until then."));
        m_remote.remoteCSNApplied = 0;
    }
    // Within one generation the numbers only grow. If number 7 was applied here and the list now
    // ends at 5, the file is an earlier copy.
    if (sameGeneration && m_metadata->maxCSN() < m_remote.remoteCSNApplied)
        return bailWithErrorCode(
            ErrorMetadata, L("Failed to open remote metadata file"),
            L("The remote metadata file is older than the one this device last synced with"));
    if (sameGeneration && m_selectedOperation == QVSyncOperationSync && !holdsLastCommit())
        return bailWithErrorCode(
            ErrorMetadata, L("The sync data no longer holds this device's changes"),
            L("The remote metadata file was put back from an older copy. Choose Merge to send this "
              "device's data again."));

    const bool everything =
        m_selectedOperation == QVSyncOperationRestore || m_selectedOperation == QVSyncOperationMerge;
    const QString device = m_engine->deviceId();
    m_filesToDownload.clear();
    QList<QVSyncMetadata::Changeset> sorted = m_metadata->changesets;
    // Downloaded in ascending order, whatever order the list came in.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.csn < b.csn; });
    for (const QVSyncMetadata::Changeset& changeset : sorted) {
        // Names come from a shared file: only the numbered form is ever joined to a path.
        if (!isChangesetFileName(changeset.fileName, changeset.csn))
            return bailWithErrorCode(ErrorMetadata, L("Failed to open remote metadata file"),
                                     L("The remote metadata file lists a file under an invalid name"));
        // With 4 applied and a list of 3, 5 from this device and 6 from another, a sync fetches
        // only 6. Restore and merge need the full state, so they also fetch old files and those
        // this device wrote.
        if (everything || (changeset.csn > m_remote.remoteCSNApplied && changeset.originDevice != device))
            m_filesToDownload.append({changeset.fileName, changeset.csn, changeset.size});
    }
    performStep(nextStep());
}

// The user's choice of a winning side counts for a merge only; in the other operations the last
// writer wins.
QVSyncEngine::Authority QVSessionSyncManager::authority() const
{
    if (m_selectedOperation != QVSyncOperationMerge)
        return QVSyncEngine::Authority::LastWriter;
    switch (m_conflictAuthority) {
    case QVConflictAuthorityLocal:
        return QVSyncEngine::Authority::Local;
    case QVConflictAuthorityRemote:
        return QVSyncEngine::Authority::Remote;
    default:
        return QVSyncEngine::Authority::LastWriter;
    }
}

// Decodes every downloaded file before applying anything, so one unreadable file ends the run with
// the vault untouched. On the way it notes the newest clock and device of each record in
// m_remoteVersions, from which stepPrepareUploadRun tells what the remote lacks.
void QVSessionSyncManager::stepApplyChangesRun()
{
    QVSyncChanges changes;
    qint64 bytes = 0;
    qint64 highest = m_remote.remoteCSNApplied;
    for (const RemoteFile& file : m_filesDownloaded) {
        const QString path = m_temporaryDocumentsPath + QLatin1Char('/') + file.name;
        const std::optional<QByteArray> sealed = readLocalFile(path);
        const std::optional<QByteArray> plain =
            sealed ? QVSyncSeal::unseal(m_syncKey, QVSyncSeal::FileKind::Changeset, m_metadata->generation,
                                        file.name, *sealed)
                   : std::nullopt;
        const std::optional<QVSyncChanges> decoded = plain ? decodeSyncChanges(*plain) : std::nullopt;
        if (!decoded)
            return bailWithErrorCode(ErrorDownload, L("Unable to read sync data"),
                                     L("%1 was altered or was not made with your Sync Key").arg(file.name));
        bytes += sealed->size();
        for (const QVSyncRecord& record : *decoded) {
            const auto key = qMakePair(record.table, record.key);
            const auto known = m_remoteVersions.constFind(key);
            if (known == m_remoteVersions.cend() || record.isNewerThan(known->first, known->second))
                m_remoteVersions.insert(key, qMakePair(record.clock, record.device));
        }
        changes.append(*decoded);
        highest = std::max(highest, file.csn);
    }
    const bool restore = m_selectedOperation == QVSyncOperationRestore;
    // A restore goes on even without changes, because replacing the vault's content with an empty
    // set is still a change.
    if (changes.isEmpty() && !restore) {
        m_appliedCSN = highest;
        return performStep(nextStep());
    }

    QVSessionApplyDelegate* applyDelegate =
        m_applyDelegate ? m_applyDelegate : QVSession::sharedSession().applyDelegate();
    // The size is that of the sealed files, not of the decoded records. As at the start of a run,
    // the delegate must call its completion once or the run stays blocked here.
    if (applyDelegate && bytes > kLargeChangesetBytes) {
        Semaphore ready(0);
        applyDelegate->willApplyChangesetsOfSize(quint64(bytes), [&ready] { ready.signal(); });
        ready.wait();
    }
    const std::stop_token cancel = cancelToken();
    Error error;
    const QByteArray generation = m_metadata->generation;
    // The position is saved from inside the apply, so after a failed upload the next sync does not
    // fetch these files again. A merge saves nothing yet: if its upload fails, an overwritten
    // remote still shows a foreign generation and the next sync asks the user again.
    const bool applied = m_engine->apply(
        changes, authority(), cancel,
        [&] {
            if (restore) {
                // What this vault held is replaced; its queued changes go with it.
                m_remote.localCSNSeen = m_engine->lastLocalCSN();
                m_remote.generation = generation;
            }
            // A merge keeps the old generation until its upload is in place.
            if (m_selectedOperation != QVSyncOperationMerge) {
                m_remote.remoteCSNApplied = highest;
                m_engine->saveRemote(m_remote);
            }
        },
        &error, restore);
    if (!applied)
        return bailWithError(error);
    if (applyDelegate) {
        applyDelegate->numberOfChangesetBytesApplied(quint64(bytes));
        applyDelegate->finishedApplyingChangeset();
    }
    // Kept for cleanupDeleteChangesetQ, which stores it at the end; for a merge that is the first
    // time it is saved.
    m_appliedCSN = highest;
    if (!changes.isEmpty())
        m_pulledChanges = true;
    performStep(nextStep());
}

// Chooses what goes up. A restore sends nothing, a merge sends a full snapshot, a first contact
// sends what the remote lacks, and a usual sync sends the changes queued since the last one. The
// metadata is written in all cases but the restore, even when there is no change set to list.
void QVSessionSyncManager::stepPrepareUploadRun()
{
    m_outputCount = 0;
    if (m_selectedOperation == QVSyncOperationRestore)
        return performStep(nextStep());
    QVSyncChanges changes;
    if (!m_remote.isKnown())
        holdQueue();
    if (m_selectedOperation == QVSyncOperationMerge) {
        changes = m_engine->snapshot(authority() == QVSyncEngine::Authority::Local);
        m_outputLocalCSN = m_engine->lastLocalCSN();
    } else if (!m_remote.isKnown()) {
        // Joining a remote that holds data already: only what it lacks goes up, not a copy of
        // everything that just came down.
        for (QVSyncRecord& record : m_engine->snapshot(false)) {
            const auto held = m_remoteVersions.constFind(qMakePair(record.table, record.key));
            // A record is left out only if clock and device both match the newest version seen in
            // the downloaded files. One that the remote lacks, or holds in another version, is
            // sent.
            if (held == m_remoteVersions.cend() || held->first != record.clock ||
                held->second != record.device)
                changes.append(std::move(record));
        }
        m_outputLocalCSN = m_engine->lastLocalCSN();
    } else {
        // Deletions the apply took along go out in this run.
        m_engine->recordLocalChanges();
        // The upper end is fixed before the changes are read and is later saved as localCSNSeen,
        // so a change recorded after this line waits for the next run.
        m_outputLocalCSN = m_engine->lastLocalCSN();
        changes = m_engine->localChangesAfter(m_remote.localCSNSeen, m_outputLocalCSN);
    }
    if (!writeOutput(changes) || !writeMetadata())
        return bailWithErrorCode(ErrorUpload, L("Unable to prepare sync data"),
                                 L("The files to upload could not be written"));
    performStep(nextStep());
}

// Seals the changes into the output file and lists them in m_metadata. It must run before
// writeMetadata, or the uploaded list would lack the new file. Without changes it succeeds and
// leaves m_outputCount at 0.
bool QVSessionSyncManager::writeOutput(const QVSyncChanges& changes)
{
    if (changes.isEmpty())
        return true;
    // A number that is listed nowhere can still be taken: by a run that stopped before its
    // metadata, or by a committed change set whose listing a replayed metadata file lost.
    qint64 csn = m_metadata->maxCSN() + 1;
    // If the list ends at 7 but the names for 8 and 9 are taken on the remote, the new file
    // becomes 10. Reusing 8 would overwrite a file that may hold another device's changes.
    while (m_takenChangesetNames.contains(changesetFileName(csn)))
        ++csn;
    m_remoteFilename = changesetFileName(csn);
    const QByteArray sealed =
        QVSyncSeal::seal(m_syncKey, QVSyncSeal::FileKind::Changeset, m_metadata->generation, m_remoteFilename,
                         encodeSyncChanges(changes));
    if (sealed.isEmpty() || !AtomicFile::write(changesetOutputURL().toLocalFile(), sealed))
        return false;
    // Listed only after the file is written, so a failed write does not leave an entry without a
    // file.
    m_metadata->changesets.append({csn, m_remoteFilename, m_engine->deviceId(), sealed.size(),
                                   QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
    m_uploadedCSN = csn;
    m_outputCount = 1;
    return true;
}

bool QVSessionSyncManager::writeMetadata()
{
    const QByteArray sealed =
        QVSyncSeal::seal(m_syncKey, QVSyncSeal::FileKind::Metadata, m_metadata->generation,
                         rurureruMetadataFileName(), m_metadata->encode());
    return !sealed.isEmpty() && AtomicFile::write(rurureruMetaDbURL().toLocalFile(), sealed);
}

QString QVSessionSyncManager::lastCommitNoteName() const
{
    return QStringLiteral("last_commit:") + remoteIdentifier();
}

// Tells whether the metadata still lists the last change set this device committed. The highest
// number alone does not show it: if this device wrote 8, the remote was put back to 7 and another
// device then wrote its own 8, the number fits but the origin does not. Without a note, or with
// one for another generation, there is nothing to compare and the answer is true.
bool QVSessionSyncManager::holdsLastCommit()
{
    // The generation and number of the last change set this device committed there.
    const QStringList note = m_engine->localValue(lastCommitNoteName()).toString().split(u' ');
    if (note.size() != 2 || QByteArray::fromHex(note.first().toLatin1()) != m_metadata->generation)
        return true;
    const qint64 csn = note.last().toLongLong();
    const QString device = m_engine->deviceId();
    for (const QVSyncMetadata::Changeset& changeset : m_metadata->changesets)
        if (changeset.csn == csn)
            return changeset.originDevice == device;
    return false;
}

void QVSessionSyncManager::holdQueue()
{
    // From the snapshot on, what changes locally is kept for the remote met in this run until
    // its end has noted what the remote holds.
    if (m_queueHeld)
        return;
    m_engine->setQueueHeld(true);
    m_queueHeld = true;
}

void QVSessionSyncManager::cleanupDeleteLock() {}

// The successful end: it saves the new position and finishes. It must be reached only after the
// uploads are in place, because m_uploadedCSN and m_outputLocalCSN are set when the files are
// written locally, and saving them earlier would mark unsent changes as sent.
void QVSessionSyncManager::cleanupDeleteChangesetQ()
{
    if (m_finished)
        return;
    try {
        if (m_metadata) {
            m_remote.generation = m_metadata->generation;
            // The highest of the three, so the position never moves back and this device's own new
            // change set counts as applied.
            m_remote.remoteCSNApplied = std::max({m_remote.remoteCSNApplied, m_appliedCSN, m_uploadedCSN});
            if (m_outputLocalCSN >= 0)
                m_remote.localCSNSeen = m_outputLocalCSN;
            m_engine->saveRemote(m_remote);
            // Without a new change set in this run the earlier note stays, as it still names this
            // device's last commit.
            if (m_uploadedCSN > 0)
                m_engine->setLocalValue(lastCommitNoteName(),
                                        QStringLiteral("%1 %2")
                                            .arg(QString::fromLatin1(m_remote.generation.toHex()))
                                            .arg(m_uploadedCSN));
            Dispatch::main([] { NotificationCenter::defaultCenter().post(QVSessionRemotesDidChange); });
        }
    } catch (const std::exception& exception) {
        return bailWithErrorCode(ErrorApply, L("Sync failed"), QString::fromUtf8(exception.what()));
    }
    // Comes after the position is saved, because finish releases the queue and prunes it.
    finish(Error());
}

void QVSessionSyncManager::preprocessOverwriteOperationWithCompletion(std::function<void(bool)> completion)
{
    if (completion)
        completion(true);
}

// The one end of a run, for success and failure alike. The flag is set first, so a second call,
// also one made from within, returns at once. The delegate hears last, when the folder and key are
// gone and lastRunError is set. It must not destroy this object in that call, as the loop in
// startOperation still reads m_finished afterwards.
void QVSessionSyncManager::finish(const Error& error)
{
    if (m_finished)
        return;
    m_finished = true;
    removeRunFolder();
    m_syncKey.clear();
    // A held queue is released after a failure too; otherwise the hold would outlast the run that
    // set it.
    if (m_engine && (m_queueHeld || error.isNull())) {
        try {
            if (m_queueHeld)
                m_engine->setQueueHeld(false);
            m_engine->pruneQueue();
        } catch (const std::exception& exception) {
            // The queue is pruned again at the next end; nothing waits for it.
            logLine(QStringLiteral("The change queue was not pruned: %1")
                        .arg(QString::fromUtf8(exception.what())));
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_runError = error;
    }
    logLine(
        error.isNull()
            ? QStringLiteral("%1 finished").arg(QVSyncManager::nameForOperation(m_selectedOperation))
            : QStringLiteral("%1 failed: %2")
                  .arg(QVSyncManager::nameForOperation(m_selectedOperation), error.localizedDescription()));
    if (m_delegate)
        m_delegate->syncManagerDidCompleteOperation(*this, m_selectedOperation, error);
}

void QVSessionSyncManager::removeRunFolder()
{
    if (!m_temporaryDocumentsPath.isEmpty())
        QDir(m_temporaryDocumentsPath).removeRecursively();
}

void QVSessionSyncManager::bailWithError(const Error& error)
{
    if (m_finished)
        return;
    // Set before didBail, so progress stops and the overwrite branch in runStep can tell that an
    // error was already reported.
    m_bailing = true;
    didBail();
    // A null error would count as success in finish, so a general one takes its place.
    finish(error.isNull() ? Error(ErrorDomain, ErrorApply, L("Sync failed")) : error);
}

void QVSessionSyncManager::bailWithErrorCode(int code, const QString& description, const QString& reason)
{
    bailWithError(Error(ErrorDomain, code, description, reason));
}

void QVSessionSyncManager::bailWithError(const Error& error, bool performCleanup)
{
    (void)performCleanup;
    bailWithError(error);
}

// Logs the problem and tells the delegate, but leaves the run going.
void QVSessionSyncManager::warnWithError(const Error& error)
{
    logLine(QStringLiteral("Warning: %1").arg(error.localizedDescription()));
    if (m_delegate)
        m_delegate->syncManagerWarningError(*this, error);
}

void QVSessionSyncManager::warnWithErrorCode(int code, const QString& description, const QString& reason)
{
    warnWithError(Error(ErrorDomain, code, description, reason));
}

// Only asks for the stop, and may be called from another thread. The run ends before its next
// step, or earlier where the token is watched, and reports ErrorCancelled if the loop is the one
// to notice.
void QVSessionSyncManager::cancelOperation()
{
    std::lock_guard lock(m_mutex);
    m_cancel.request_stop();
}

void QVSessionSyncManager::cancelCurrentTask() {}

void QVSessionSyncManager::cancelSync()
{
    cancelOperation();
    cancelCurrentTask();
}

} // namespace rr

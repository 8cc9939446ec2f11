/*
 * Syncs the vault with the cloud account through three cooperating classes. The session engine
 * hands over local changes first, then decides whether an exchange is due and runs one manager for
 * it. The manager drives the inherited file-store steps, which reach the server through the store
 * it owns. The store turns file operations into HTTP requests and remembers the first
 * account-level failure, which the manager then reports in place of a step's own error. All three
 * hold the client by reference, so it must outlive them.
 */
#include "frameworks/CoreRurureru/QVCloudSyncManager.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace rr {

namespace {

// 8 MiB (8,388,608 bytes). The client refuses a larger body, so an oversized listing fails as a
// whole and is never cut short.
constexpr qint64 kListingCap = 8 << 20;
constexpr qint64 kSmallAnswerCap = 1 << 20;

// Encoding keeps any name within one path segment: "a/b c" gives "/v1/files/a%2Fb%20c". The
// encoded form is plain ASCII, so fromLatin1 loses nothing.
QString filePath(const QString& name)
{
    return QStringLiteral("/v1/files/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QByteArray newRevision()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
}

// Only a missing or empty name rejects the entry. Other absent fields fall back to size 0, the
// 1970 epoch and an empty revision.
std::optional<QVRemoteFile> fileFrom(const QJsonObject& object)
{
    const QString name = object.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return std::nullopt;
    return QVRemoteFile{
        name, qint64(object.value(QStringLiteral("size")).toDouble()),
        QDateTime::fromMSecsSinceEpoch(qint64(object.value(QStringLiteral("modified")).toDouble()), Qt::UTC),
        object.value(QStringLiteral("revision")).toString().toLatin1()};
}

} // namespace

// Keeps the first decisive error of a run: a 401 followed by a network failure stays a 401. A
// plain 404 or 412 is not recorded unless it carries the halting flag. Returns ok unchanged so
// that a call can be wrapped in it.
bool QVRurureruCloudStore::noted(bool ok, const Error* error)
{
    if (!ok && error && error->domain() == QVCloudClient::ErrorDomain && m_decisive.isNull() &&
        (error->code() == QVCloudClient::ErrorSessionExpired ||
         error->code() == QVCloudClient::ErrorNetwork || error->code() == QVCloudClient::ErrorNotSignedIn ||
         error->userInfo().value(QVSessionHaltingErrorKey).toBool()))
        m_decisive = *error;
    return ok;
}

bool QVRurureruCloudStore::call(const QByteArray& method, const QString& path, const QByteArray& body,
                                const QHash<QByteArray, QByteArray>& headers, qint64 maxBytes,
                                std::stop_token cancel, QVCloudClient::Reply* reply, Error* error)
{
    // A local error lets noted see the failure even when the caller passed no error pointer.
    Error failure;
    const bool ok = m_client.request(method, path, body, headers, maxBytes, cancel, reply, &failure);
    noted(ok, &failure);
    if (!ok && error)
        *error = failure;
    return ok;
}

QString QVRurureruCloudStore::identifier() const
{
    return QStringLiteral("cloud:") + m_client.accountEmail();
}

QString QVRurureruCloudStore::location(const QString& name) const
{
    return QStringLiteral("%1 (%2)").arg(name, QVSessionServiceNameQuorvat);
}

// Being const, this does not record a decisive error; ensureFolder makes the same check and does.
bool QVRurureruCloudStore::isUsable(Error* error) const
{
    return m_client.authorize(error);
}

bool QVRurureruCloudStore::hasFolder(std::stop_token cancel)
{
    (void)cancel;
    return m_client.hasSession(); // the account is the folder
}

bool QVRurureruCloudStore::ensureFolder(std::stop_token cancel, Error* error)
{
    (void)cancel;
    Error failure;
    const bool ok = noted(m_client.authorize(&failure), &failure);
    if (!ok && error)
        *error = failure;
    return ok;
}

std::optional<QList<QVRemoteFile>> QVRurureruCloudStore::list(QDateTime* storeNow, std::stop_token cancel,
                                                              Error* error)
{
    // Entries without a name are skipped. storeNow is written only on success and comes from the
    // server's answer, in the same milliseconds as the modified times, so ages can be worked out
    // without the local clock.
    QVCloudClient::Reply reply;
    if (!call("GET", QStringLiteral("/v1/files"), {}, {{"Authorization", m_client.bearer()}}, kListingCap,
              cancel, &reply, error))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    QList<QVRemoteFile> files;
    for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray()) {
        if (std::optional<QVRemoteFile> file = fileFrom(value.toObject()))
            files.append(*file);
    }
    if (storeNow)
        *storeNow =
            QDateTime::fromMSecsSinceEpoch(qint64(object.value(QStringLiteral("now")).toDouble()), Qt::UTC);
    return files;
}

std::optional<QByteArray> QVRurureruCloudStore::get(const QString& name, qint64 maxBytes,
                                                    std::stop_token cancel, Error* error)
{
    QVCloudClient::Reply reply;
    Error failure;
    if (!call("GET", filePath(name), {}, {{"Authorization", m_client.bearer()}}, maxBytes, cancel, &reply,
              &failure)) {
        // The client's protocol error becomes the store's ErrorTooLarge, with its text and reason
        // kept. call has already passed the original to noted, so translating it here hides
        // nothing from the manager.
        if (failure.code() == QVCloudClient::ErrorProtocol)
            failure = Error(ErrorDomain, ErrorTooLarge, failure.localizedDescription(),
                            failure.localizedFailureReason());
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return reply.body;
}

// Creates the file only if the name is free: "If-None-Match: *" leaves that decision to the
// server, so of two devices writing the same name at once only one can succeed.
std::optional<QVRemoteFile> QVRurureruCloudStore::putIfAbsent(const QString& name, const QByteArray& contents,
                                                              std::stop_token cancel, Error* error,
                                                              const Staged& staged)
{
    const QByteArray revision = newRevision();
    // Must come before the request: the caller then knows the revision even if the answer gets
    // lost after the server has stored the file.
    if (staged)
        staged(revision);
    QVCloudClient::Reply reply;
    Error failure;
    if (!call("PUT", filePath(name), contents,
              {{"Authorization", m_client.bearer()},
               {"Content-Type", "application/octet-stream"},
               {"If-None-Match", "*"},
               {"X-Revision", revision}},
              kSmallAnswerCap, cancel, &reply, &failure)) {
        // 412 is the failed precondition, so the caller can tell a name already taken from other
        // failures.
        if (failure.code() == 412)
            failure = Error(ErrorDomain, ErrorAlreadyExists, L("The file exists"), name);
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return fileFrom(QJsonDocument::fromJson(reply.body).object());
}

// Sends no precondition, so whatever is stored under the name is overwritten. The answer's content
// is not needed, hence the null reply.
bool QVRurureruCloudStore::replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                                   Error* error)
{
    return call("PUT", filePath(name), contents,
                {{"Authorization", m_client.bearer()}, {"Content-Type", "application/octet-stream"}},
                kSmallAnswerCap, cancel, nullptr, error);
}

std::optional<QVRemoteFile> QVRurureruCloudStore::touch(const QString& name, std::stop_token cancel,
                                                        Error* error, const Staged& staged)
{
    const QByteArray revision = newRevision();
    if (staged)
        staged(revision);
    QVCloudClient::Reply reply;
    if (!call("POST", filePath(name) + QStringLiteral("/touch"), {},
              {{"Authorization", m_client.bearer()}, {"X-Revision", revision}}, kSmallAnswerCap, cancel,
              &reply, error))
        return std::nullopt;
    return fileFrom(QJsonDocument::fromJson(reply.body).object());
}

bool QVRurureruCloudStore::remove(const QString& name, std::stop_token cancel, Error* error,
                                  const QByteArray& revision)
{
    QHash<QByteArray, QByteArray> headers{{"Authorization", m_client.bearer()}};
    // With a revision, only that version may be deleted, and a 404 then counts as a failure.
    // Without one, a 404 is success.
    if (!revision.isEmpty())
        headers.insert("If-Match", revision);
    Error failure;
    if (call("DELETE", filePath(name), {}, headers, kSmallAnswerCap, cancel, nullptr, &failure))
        return true;
    // Gone already is what was asked for.
    if (failure.code() == 404 && revision.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

QVCloudSyncManager::QVCloudSyncManager(QVCloudClient& client) : m_store(client)
{
    setServiceName(QVSessionServiceNameQuorvat);
    setAccountName(client.accountEmail());
}

void QVCloudSyncManager::startOperation()
{
    // Must precede the base call, whose steps record into the store: noted keeps the first error,
    // so one left from an earlier run would mask this run's.
    m_store.clearDecisiveError();
    QVFileStoreSyncManager::startOperation();
}

void QVCloudSyncManager::bailWithError(const Error& error)
{
    const Error decisive = m_store.decisiveError();
    QVFileStoreSyncManager::bailWithError(decisive.isNull() ? error : decisive);
}

namespace {

// Hears the run's end; the session's end is the only observer of a cloud run.
class RunObserver : public QVSyncManagerDelegate {
  public:
    QUrl directoryURLForTemporaryDocuments() override { return {}; }
    void syncManagerDidStartOperation(QVSessionSyncManager&, int, std::function<void()> completion) override
    {
        completion();
    }
    void syncManagerDidCompleteOperation(QVSessionSyncManager&, int, const Error& result) override
    {
        error = result;
    }
    Error error;
};

} // namespace

// Local changes go first whatever the kind, and a failure there ends the hand-over before the
// cloud is contacted.
bool QVCloudSessionEngine::handOver(HandOver kind, std::stop_token cancel, Error* error)
{
    if (!QVSyncEngine::handOver(HandOver::LocalChanges, cancel, error))
        return false;
    RurureruSyncState& state = RurureruSyncState::sharedState();
    QVSyncConfiguration& configuration = state.syncConfiguration();
    const bool cloud = configuration.syncServiceType() == QVSyncConfiguration::ServiceCloud;
    // The local part is already done, so LocalChanges succeeds here; other kinds continue in the
    // base engine.
    if (!cloud || !manager().isDatabaseUnlocked())
        return kind == HandOver::LocalChanges || QVSyncEngine::handOver(kind, cancel, error);
    // These conditions hold back only the automatic sync. An explicit exchange goes ahead even
    // with a halting error recorded or no session, and so reports the outcome to its caller.
    if (kind == HandOver::LocalChanges &&
        (!configuration.isEnabled() || !configuration.haltingError().isNull() || !m_client.hasSession() ||
         m_client.sessionExpired() || !hasSyncKey()))
        return true;
    const int operation = kind == HandOver::Exchange ? configuration.operation() : QVSyncOperationSync;
    return exchange(operation, cancel, error);
}

bool QVCloudSessionEngine::exchange(int operation, std::stop_token cancel, Error* error)
{
    RurureruSyncState& state = RurureruSyncState::sharedState();
    state.setRurureruCloudStatus(
        LCSyncStatus::statusWithState(LCSyncStatus::Syncing, L("Syncing with Rurureru Cloud...")));
    QVCloudSyncManager run(m_client);
    RunObserver observer;
    run.setDelegate(&observer);
    run.setDbManager(&manager());
    run.setSelectedOperation(operation);
    run.setConflictAuthority(QVConflictAuthorityNone);
    // Declared after run, so it is destroyed first; its destructor waits for a callback running on
    // another thread, so cancelSync cannot reach a destroyed manager.
    std::stop_callback stop(cancel, [&run] { run.cancelSync(); });
    run.startOperation();
    // Read before the outcome is checked, so a failed run updates it too. The code from here on
    // relies on startOperation returning only once the run has ended.
    m_pulled = run.pulledChanges();
    // A sync ends as a sync again, whatever was asked this time.
    state.syncConfiguration().setOperation(QVSyncOperationSync);
    if (observer.error.isNull()) {
        state.setRurureruCloudStatus(LCSyncStatus::statusReady());
        if (m_pulled)
            Dispatch::main([] { NotificationCenter::defaultCenter().post(QVBackgroundSyncNotification); });
        return true;
    }
    QVLogger::sharedLogger().addTextToLog(
        QStringLiteral("Rurureru Cloud sync failed: %1").arg(observer.error.fullText()));
    if (error)
        *error = observer.error;
    // The session records the error before the status is told, so the window reads the right one.
    QVSession::sharedSession().setLastError(
        observer.error, observer.error.userInfo().value(QVSessionHaltingErrorKey).toBool());
    // Offline is shown only for the client's own network error, which gets this far because
    // bailWithError prefers the decisive error over a step's wording.
    state.setRurureruCloudStatus(
        observer.error.domain() == QVCloudClient::ErrorDomain &&
                observer.error.code() == QVCloudClient::ErrorNetwork
            ? LCSyncStatus::statusWithState(LCSyncStatus::Offline, observer.error.localizedDescription())
            : LCSyncStatus::statusWithState(LCSyncStatus::Error, observer.error.localizedDescription()));
    return false;
}

} // namespace rr

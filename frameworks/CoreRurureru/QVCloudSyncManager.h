#pragma once

#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVFileStoreSyncManager.h"
#include "frameworks/CoreRurureru/QVSyncConfiguration.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"

namespace rr {

// The signed-in cloud account's file store: the sealed change sets, the sealed metadata and the
// lock of the file transports, kept by the server under the account.
class QVRurureruCloudStore : public QVRemoteFileStore {
  public:
    explicit QVRurureruCloudStore(QVCloudClient& client) : m_client(client) {}

    QString identifier() const override;
    QString location(const QString& name) const override;
    bool isUsable(Error* error) const override;
    bool hasFolder(std::stop_token cancel) override;
    bool ensureFolder(std::stop_token cancel, Error* error) override;
    std::optional<QList<QVRemoteFile>> list(QDateTime* storeNow, std::stop_token cancel,
                                            Error* error) override;
    std::optional<QByteArray> get(const QString& name, qint64 maxBytes, std::stop_token cancel,
                                  Error* error) override;
    std::optional<QVRemoteFile> putIfAbsent(const QString& name, const QByteArray& contents,
                                            std::stop_token cancel, Error* error,
                                            const Staged& staged = {}) override;
    bool replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                 Error* error) override;
    std::optional<QVRemoteFile> touch(const QString& name, std::stop_token cancel, Error* error,
                                      const Staged& staged = {}) override;
    bool remove(const QString& name, std::stop_token cancel, Error* error,
                const QByteArray& revision = {}) override;

    // The account's own trouble (signed out, expired, offline, a halting refusal), which the
    // steps' wording must not hide; cleared at each run's start.
    Error decisiveError() const { return m_decisive; }
    void clearDecisiveError() { m_decisive = Error(); }

  private:
    bool noted(bool ok, const Error* error);
    bool call(const QByteArray& method, const QString& path, const QByteArray& body,
              const QHash<QByteArray, QByteArray>& headers, qint64 maxBytes, std::stop_token cancel,
              QVCloudClient::Reply* reply, Error* error);

    QVCloudClient& m_client;
    Error m_decisive;
};

// Syncs the vault through the cloud account with the steps of the file transports.
class QVCloudSyncManager : public QVFileStoreSyncManager {
  public:
    explicit QVCloudSyncManager(QVCloudClient& client);
    int serviceType() const override { return QVSyncConfiguration::ServiceCloud; }
    QString remoteIdentifier() const override { return m_store.identifier(); }
    void startOperation() override;

  protected:
    using QVFileStoreSyncManager::bailWithError;
    void bailWithError(const Error& error) override;
    QVRemoteFileStore& store() override { return m_store; }

  private:
    QVRurureruCloudStore m_store;
};

// The session's engine when the cloud may be the sync service: every end of the session also
// exchanges with the cloud account (a plain sync while automatic sync is on, the configured
// operation when asked to exchange), and reports to the cloud status.
class QVCloudSessionEngine : public QVSyncEngine {
  public:
    QVCloudSessionEngine(VeilDBManager& manager, QVCloudClient& client)
        : QVSyncEngine(manager), m_client(client)
    {
    }
    bool handOver(HandOver kind, std::stop_token cancel, Error* error) override;
    // Whether the last exchange brought changes in.
    bool pulledChanges() const { return m_pulled; }

  private:
    bool exchange(int operation, std::stop_token cancel, Error* error);

    QVCloudClient& m_client;
    bool m_pulled = false;
};

} // namespace rr

#pragma once

#include "app/QKSetupCloudAccount.h"
#include "sync/QKQRFrameSource.h"

namespace rr {

// First-run setup's cloud pages and what they need of the cloud client and the new vault.
class QKSetupCloudAccountServices final : public QKSetupCloudServices {
  public:
    explicit QKSetupCloudAccountServices(QKQRFrameSourceFactory frameSources = makeDefaultFrameSource);

    // The setup offers the cloud only once the cloud has an address.
    static bool isCloudConfigured();

    std::unique_ptr<LCAccountTabViewController> makeAccountTabViewController() override;
    void showAccountExistsSheet(QWidget* window, const QString& username,
                                std::function<void(int)> completion) override;
    void doesAccountExistForEmail(const QString& email, AccountCheck result) override;
    bool generateAndSetSyncKey(Error* error) override;
    void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, SyncKeyCompletion completion) override;
    bool deleteSyncKeyChangesetRemotesAndChangesetDb(Error* error) override;
    void cacheAccountId() override;
    void saveEntryWithCloudUser(VeilDBManager& manager, const QVRurureruCloudUser& user) override;
    void initializeRurureruCloudService(std::function<void()> completion) override;
    void setupBackupSyncKeyReminder() override;
    void startEndSessionPolling() override;

  private:
    QKQRFrameSourceFactory m_frameSources;
};

} // namespace rr

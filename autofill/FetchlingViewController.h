#pragma once

#include "autofill/FetchlingDelegate.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace rr {

class FetchlingConfigViewController;
class FetchlingLoginViewController;
class FetchlingSelectViewController;
class FetchlingWebsiteSaver;
class QKFetchlingTabView;

// The extension's screens: the unlock screen first, then by the request's mode the entry picker,
// the configuration screen or the credential of a QuickType pick.
class FetchlingViewController : public QWidget,
                                public FetchlingActivityDelegate,
                                public QKFetchlingTabViewActivityDelegate {
    Q_OBJECT
  public:
    enum ActivityMode : qint64 {
        FetchlingActivityModeNone = 0,
        FetchlingActivityModeConfiguration = 1,
        FetchlingActivityModeCredentialIdentity = 2,
        FetchlingActivityModeCredentialList = 3,
    };
    enum Tab { UnlockTab = 0, PickerTab = 1, ConfigurationTab = 2 };

    explicit FetchlingViewController(QWidget* parent = nullptr);
    ~FetchlingViewController() override;

    // Not owned.
    void setAgentDelegate(FetchlingDelegate* delegate) { m_agentDelegate = delegate; }
    qint64 activityMode() const { return m_activityMode; }
    void setActivityMode(qint64 mode) { m_activityMode = mode; }
    const QStringList& serviceIdentifiers() const { return m_serviceIdentifiers; }
    void setServiceIdentifiers(const QStringList& identifiers) { m_serviceIdentifiers = identifiers; }
    const QString& recordIdentifier() const { return m_recordIdentifier; }
    void setRecordIdentifier(const QString& identifier) { m_recordIdentifier = identifier; }
    // The documents folder "Skein" of the shared container.
    QString documentsURL() const { return m_documentsURL; }

    QKFetchlingTabView* customTabView() const { return m_customTabView; }
    FetchlingLoginViewController* loginViewController() const { return m_loginViewController; }
    // Made when the picker is first shown.
    FetchlingSelectViewController* selectViewController() const { return m_selectViewController; }
    // Made when the configuration screen is first shown.
    FetchlingConfigViewController* configViewController() const { return m_configViewController; }
    int selectedTab() const;

    // The request's screens are up: the unlock screen appears.
    void viewDidAppear();
    void viewWillDisappear();

    // FetchlingActivityDelegate
    void userAuthenticated() override;
    void userSelectedEntry(const DMEntryPtr& entry) override;
    void userCancelled() override;
    void userCompletedConfiguration() override;
    void userDeferredConfiguration() override;
    void errorDuringConfiguration() override;
    void resetDialogSuppression() override;
    unsigned getAutoLockTimerDuration() override;
    void setAutoLockTimerDuration(unsigned seconds) override;
    int getAutoFillSettingCopyTOTP() override;
    void setAutoFillSettingCopyTOTP(int setting) override;
    // QKFetchlingTabViewActivityDelegate
    void tabViewCancelled() override;

  signals:
    // The "Credential Not Found" alert of a QuickType pick is showing (tests answer it).
    void credentialNotFoundShown(QWidget* alert);

  private:
    void _showSelectionView();
    void _showConfigView();
    void _setupCredentialFetcher();
    void _completeRequestWithEntry(const DMEntryPtr& entry);
    void _completeQuickTypeFill();
    void _resetMatchesAndCleanup();
    // The save-website question comes before an entry's credential is delivered; it ends in the
    // completion.
    void _askUserToAddWebsiteFieldToEntry(const DMEntryPtr& entry, const QVFetchedCredential& credential);
    FetchlingWebsiteSaver& websiteSaver();

    FetchlingDelegate* m_agentDelegate = nullptr;
    qint64 m_activityMode = FetchlingActivityModeNone;
    QStringList m_serviceIdentifiers;
    QString m_recordIdentifier;
    QString m_documentsURL;
    QKFetchlingTabView* m_customTabView = nullptr;
    FetchlingLoginViewController* m_loginViewController = nullptr;
    FetchlingSelectViewController* m_selectViewController = nullptr;
    FetchlingConfigViewController* m_configViewController = nullptr;
    QWidget* m_pickerTab = nullptr;
    QWidget* m_configTab = nullptr;
    std::unique_ptr<FetchlingWebsiteSaver> m_websiteSaver;
};

} // namespace rr

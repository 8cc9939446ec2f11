#pragma once

#include "app/QKPreferenceViewController.h"

#include <QString>
#include <QVariantList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace rr {

// The Sync pane: which service syncs the vault, and for the local-folder service the folder.
// Choosing stores the choice and nothing else: the coordinator and the document follow the
// stored value. Only the services this build has are offered.
class QKSyncPreferenceViewController : public QKPreferenceViewController {
    Q_OBJECT
  public:
    static inline const QString SyncTypesResource = QStringLiteral(":/app/QKSyncTypes.plist");

    explicit QKSyncPreferenceViewController(QObject* parent = nullptr);
    ~QKSyncPreferenceViewController() override;

    const QVariantList& syncTypeOptions() const { return m_syncTypeOptions; }
    int syncServiceSelectedIndex() const { return m_syncServiceSelectedIndex; }
    QString selectedSyncType() const { return m_selectedSyncType; }
    QString currentSyncStatus() const { return m_currentSyncStatus; }
    bool isSyncLocal() const;
    bool isServiceNone() const;
    // Google Drive or Dropbox is shown and signed in.
    bool isCloudServiceLinked() const { return m_isCloudServiceLinked; }
    QPushButton* unlinkDriveButton() const { return m_unlinkDriveButton; }
    bool isServiceRurureruCloud() const;
    QLabel* rurureruCloudAuthLabel() const { return m_rurureruCloudAuthLabel; }
    // The cloud account's buttons.
    void signIntoQuorvatSync();
    void signOutOfRurureruCloud();
    void deleteMyData();
    // The cloud account's page, in the browser.
    void manageAccount();
    QPushButton* manageAccountButton() const { return m_manageAccountButton; }
    void deleteMyAccount();

    QComboBox* syncServiceButton() const { return m_syncServiceButton; }
    QLineEdit* localFolderPathField() const { return m_localFolderPathField; }
    QPushButton* changeLocalFolderButton() const { return m_changeLocalFolderButton; }
    QLabel* syncStatusTextField() const { return m_syncStatusTextField; }

    // The pop-up's choice.
    void syncPreferenceChanged();
    // The folder chooser; a folder chosen is stored at once, whichever service is selected.
    void changeLocalFolderPath();
    void _updateLocalFolderTo(const QString& path);
    // Refreshes what the pane shows of a service's link state.
    void updateSyncServiceStatus(const QString& syncType);
    // The vault document's notices after it loaded or forgot an account.
    void cloudAccountLinked();
    void cloudAccountUnlinked();
    void dropboxAuthorized();
    // Unlinks the shown service through the vault document.
    void unlinkCloudService();

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    void _setupSyncOptions();
    void _setupLocalFolderPath();
    void _updateSelectedSyncTypeAndBindings(const QString& syncType);
    void _statusChanged();
    void _setStatus(const QString& status);
    void _updateCloudDriveRows();
    void _linkChanged(bool linked);
    int indexOfSyncType(const QString& syncType) const;

    QVariantList m_syncTypeOptions;
    int m_syncServiceSelectedIndex = 0;
    QString m_selectedSyncType;
    QString m_currentSyncStatus;
    QComboBox* m_syncServiceButton = nullptr;
    QLabel* m_localFolderPathLabel = nullptr;
    QLineEdit* m_localFolderPathField = nullptr;
    QPushButton* m_changeLocalFolderButton = nullptr;
    QLabel* m_syncStatusTextField = nullptr;
    QLabel* m_noneExplanation = nullptr;
    QLabel* m_rurureruCloudAuthTitle = nullptr;
    QLabel* m_rurureruCloudAuthLabel = nullptr;
    QPushButton* m_signInQuorvatSyncButton = nullptr;
    QPushButton* m_unlinkRurureruCloudButton = nullptr;
    QPushButton* m_deleteDataButton = nullptr;
    QPushButton* m_manageAccountButton = nullptr;
    QPushButton* m_deleteAccountButton = nullptr;
    QPushButton* m_unlinkDriveButton = nullptr;
    QLabel* m_cloudDriveExplanation = nullptr;
    bool m_isCloudServiceLinked = false;
};

} // namespace rr

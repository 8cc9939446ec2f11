#pragma once

#include "app/QKPreferenceViewController.h"
#include "editing/QKEditorPreferenceKeys.h"
#include "platform/foundation/KeyCombination.h"

#include <QKeyCombination>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace rr {

class QKHKRegistrationManager;
class ShortcutRecorder;

// The General pane: the Fetchling hot key, launch at login, the label and journal order, the
// editors' data detection and font, statistics and the backup folder.
class QKGeneralPreferenceViewController : public QKPreferenceViewController {
    Q_OBJECT
  public:
    explicit QKGeneralPreferenceViewController(QObject* parent = nullptr);

    // The shared manager unless another is given (tests).
    void setRegistrationManager(QKHKRegistrationManager* manager) { m_registrationManager = manager; }
    QKHKRegistrationManager& registrationManager() const;

    ShortcutRecorder* recorderControl() const { return m_recorderControl; }
    QCheckBox* launchAtLoginCheckbox() const { return m_launchAtLogin; }
    QComboBox* sortLabelsPopupButton() const { return m_sortLabels; }
    QComboBox* journalSortPopUpButton() const { return m_journalSort; }
    QCheckBox* noteDataDetectionCheckbox() const { return m_noteDataDetection; }
    QCheckBox* fixedWidthFontCheckbox() const { return m_fixedWidthFont; }
    QCheckBox* statisticsCheckbox() const { return m_statistics; }
    QLabel* backupFolderLabel() const { return m_backupFolder; }
    QPushButton* chooseBackupFolderButton() const { return m_chooseBackupFolder; }

    void toggleLaunchAtLogin();
    void toggleNoteDataDetection();
    void toggleFontPreference();
    void learnMoreFetchling();
    void learnMoreAnonymousStats();
    void chooseBackupFolder();
    // Stores and registers the combination when it makes a usable hot key; anything else
    // changes nothing. Answers whether it was taken.
    bool recordedCombinationChanged(QKeyCombination combination);
    bool isCombinationTaken(QKeyCombination combination) const;

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    void showStoredHotKey();
    void showBackupFolder();

    QKHKRegistrationManager* m_registrationManager = nullptr;
    ShortcutRecorder* m_recorderControl = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    QComboBox* m_sortLabels = nullptr;
    QComboBox* m_journalSort = nullptr;
    QCheckBox* m_noteDataDetection = nullptr;
    QCheckBox* m_fixedWidthFont = nullptr;
    QCheckBox* m_statistics = nullptr;
    QLabel* m_backupFolder = nullptr;
    QPushButton* m_chooseBackupFolder = nullptr;
};

} // namespace rr

/*
 * Declares the wizard page that offers the ways to back up the sync key. Its slots are driven by
 * the buttons but are public, so other code can call them too.
 */
#pragma once

#include "uikit/QKNavigationCoordinatorViewController.h"

#include <QPointer>

class QPushButton;

namespace rr {

class QKBackupSyncKeyNavigationCoordinatorViewController;
class QKBackupSyncKeyPrintViewController;
class QKBackupSyncKeySaveFileViewController;
class QKRescueWordlistViewController;

// The wizard's first page: the three forms of a backup, or not now.
class QKBackupSyncKeyLandingViewController : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    static inline const QString QKBackupSyncKeyHelpURLKey = QStringLiteral("QKBackupSyncKeyHelpURLKey");
    static constexpr int kNotNowStatisticsAction = 104;

    explicit QKBackupSyncKeyLandingViewController(QObject* parent = nullptr);

    // Made on first use and kept: printing or saving again gives the same codes.
    QKBackupSyncKeyPrintViewController* printViewController();
    QKBackupSyncKeySaveFileViewController* saveFileViewController();

    // The button getters return nullptr until loadView() has run; asking for view() first makes
    // sure of that.
    QPushButton* printButton() const { return m_printButton; }
    QPushButton* wordsButton() const { return m_wordsButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* notNowButton() const { return m_notNowButton; }

  public slots:
    void printRescueCode();
    void showRescueWords();
    void saveAsFile();
    void notNow();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    // The enclosing coordinator as the wizard's own type, or nullptr under any other.
    QKBackupSyncKeyNavigationCoordinatorViewController* coordinator() const;

    // The pages are children of this controller. The guarded pointers turn null if one is deleted
    // earlier, and the getters then make a new one.
    QPointer<QKBackupSyncKeyPrintViewController> m_print;
    QPointer<QKBackupSyncKeySaveFileViewController> m_save;
    // Replaced at each visit, unlike the two pages above.
    QPointer<QKRescueWordlistViewController> m_words;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_wordsButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_notNowButton = nullptr;
};

} // namespace rr

#pragma once

#include "app/QKResizingTabViewController.h"
#include "platform/ui/WindowController.h"

#include <QString>

namespace rr {

class QKGeneralPreferenceViewController;
class QKLockingPreferenceViewController;
class QKPasswordPreferenceViewController;
class QKSyncPreferenceViewController;
class QKUpdatePreferenceViewController;

// The content of the preferences window: its panes as tabs.
class QKPreferenceTabViewController : public QKResizingTabViewController {
  public:
    explicit QKPreferenceTabViewController(QObject* parent = nullptr)
        : QKResizingTabViewController(QStringLiteral("PreferenceTabs"), parent)
    {
    }
};

// The preferences window of the vault document: made once, kept while closed and reopened.
class PreferenceController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString GeneralTabIdentifier = QStringLiteral("GeneralTabIdentifier");
    static inline const QString SyncTabIdentifier = QStringLiteral("SyncTabIdentifier");
    static inline const QString SecurityTabIdentifier = QStringLiteral("SecurityTabIdentifier");
    static inline const QString PasswordsTabIdentifier = QStringLiteral("PasswordsTabIdentifier");
    static inline const QString UpdatesTabIdentifier = QStringLiteral("UpdatesTabIdentifier");

    explicit PreferenceController(QObject* parent = nullptr);

    QKPreferenceTabViewController* contentViewController() const { return m_tabs; }
    QKGeneralPreferenceViewController* generalTabViewController() const;
    QKSyncPreferenceViewController* syncTabViewController() const;
    QKLockingPreferenceViewController* lockingTabViewController() const;
    QKPasswordPreferenceViewController* passwordTabViewController() const;
    QKUpdatePreferenceViewController* updateTabViewController() const;

    void showTabWithIdentifier(const QString& identifier);
    // The sync code's notices to the Sync tab.
    void cloudAccountLinked();
    void cloudAccountUnlinked();
    void dropboxAuthorized();
    void dismiss();
    bool windowShouldClose() const { return true; }
    QString windowTitleForDocumentDisplayName(const QString& displayName) const;
    // Puts the window over the middle of another (the main window), above it.
    void showCenteredOn(QWidget* mainWindow);

  protected:
    QWidget* makeWindow() override;
    void windowWillClose() override;

  private:
    QKPreferenceTabViewController* m_tabs = nullptr;
};

} // namespace rr

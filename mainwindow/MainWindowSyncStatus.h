#pragma once

#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVSessionApplyDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Alert.h"

#include <QCoreApplication>
#include <QObject>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QString>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <functional>

class QMainWindow;
class QVariantAnimation;

namespace rr {

class QKEntryViewController;

// How sync stands, in the main window: the status button (the service's image and name, and the
// remedy when something is missing), the notices over it, the sheet while a large incoming change
// set is applied, and the entry editor's observation paused while a sync writes records.
class MainWindowSyncStatus : public QVSessionApplyDelegate {
    Q_DECLARE_TR_FUNCTIONS(MainWindowSyncStatus)
  public:
    // Change sets up to this size are applied without the sheet.
    static constexpr quint64 kLargeChangesetBytes = 1048576;

    class Host {
      public:
        virtual ~Host() = default;
        virtual QMainWindow* syncStatusWindow() const = 0;
        virtual QKEntryViewController* syncEntryEditor() const = 0;
        virtual bool syncStatusLocked() const = 0;
        virtual bool editingRecord() const = 0;
        // Reloads the lists from the vault (deferred), or marks them for a reload once editing ends.
        virtual void reloadAfterBackgroundSync() = 0;
        virtual void markDataNeedsReload() = 0;
        virtual void setApplyingLargeChangeset(bool applying) = 0;
        // Runs a command the way a menu item would (the sync-key set-up, the preferences).
        virtual bool performSyncCommand(const QString& command) = 0;
        virtual void showSyncPreferences() = 0;
        // The title-bar banner that asks for the cloud password again, and its end.
        virtual void presentCloudSignInBanner() {}
        virtual void dismissCloudSignInBanner() {}
    };

    explicit MainWindowSyncStatus(Host& host);
    ~MainWindowSyncStatus() override;
    MainWindowSyncStatus(const MainWindowSyncStatus&) = delete;
    MainWindowSyncStatus& operator=(const MainWindowSyncStatus&) = delete;

    // Puts the button into the window's status bar and follows the sync notifications.
    void install();
    // Shows the button for the configured service, while the vault is unlocked.
    void refresh();

    // Derived from the sync configuration.
    static bool statusHiddenForServiceType(int serviceType);
    static QString statusImageNameForServiceType(int serviceType);
    static QString statusTooltipForServiceType(int serviceType);
    // The cloud state's colour of the status image; the other services draw in the control text's.
    static QColor statusTintForCloudServiceState(int state, const QPalette& palette);
    QToolButton* statusButton() const { return m_button; }
    // The image turns while the cloud service syncs or connects.
    bool isStatusImageSpinning() const;
    // The one item of the remedy menu, or an empty title when nothing needs mending.
    QString remedyTitle() const;
    void rurureruCloudStatusIconClicked();
    // A notice over the status button that closes itself after the seconds (none: stays).
    void presentPopoverWithText(const QString& text, double seconds = 5);
    QString shownPopoverText() const { return m_popoverText; }
    // A notice that came while the button was not shown (during first-run setup); the window
    // shows it once setup has finished.
    QString queuedPopoverText() const { return m_queuedPopoverText; }
    void setQueuedPopoverText(const QString& text) { m_queuedPopoverText = text; }

    // The cloud's status changed (on any thread): the button follows; a halting error is
    // alerted once (across launches too); a message not shown yet goes into a notice.
    void syncStateChanged(const LCSyncStatus& status);
    // The stored halting error: Dismiss, Resume Auto Sync (forgets it and syncs) or Email
    // Support (a message to support with the error and this build).
    void presentAlertForHaltingError();
    // The support message for the halting error, empty when no support address is known.
    static QUrl haltingErrorSupportURL(const Error& error);
    // The desktop notification that asks for the cloud password again; its action opens the
    // cloud sign-in window.
    static void sendRurureruCloudPasswordRequiredNotification();
    static inline const QString PasswordRequiredNotificationIdentifier =
        QStringLiteral("QKRurureruCloudPasswordRequiredNotificationIdentifier");
    static inline const QString PasswordRequiredCategoryIdentifier =
        QStringLiteral("QKRurureruCloudPasswordRequiredNotificationCategoryIdentifier");
    static inline const QString PasswordRequiredShowActionIdentifier =
        QStringLiteral("QKRurureruCloudPasswordRequiredNotificationShowRurureruActionIdentifier");

    // A manual sync started and ended: a pull must not reach the editor's undo.
    void startedSync();
    void finishedSync();

    // QVSessionApplyDelegate
    void willApplyChangesetsOfSize(quint64 bytes, std::function<void()> completion) override;
    void numberOfChangesetBytesApplied(quint64 bytes) override;
    void finishedApplyingChangeset() override;
    Alert* changesetBusyAlert() const { return m_changesetBusyAlert; }

  private:
    void backgroundSyncChangedData();
    static void runHaltingErrorAlert(const Error& error);
    void showStatusImage(const QString& path, const QColor& tint, bool spin);
    void drawStatusImage(qreal degrees);

    Host& m_host;
    QPointer<QToolButton> m_button;
    QPixmap m_statusImage;
    QPointer<QVariantAnimation> m_spin;
    QPointer<Alert> m_changesetBusyAlert;
    QPointer<QProgressBar> m_changesetProgress;
    QString m_popoverText;
    QString m_queuedPopoverText;
    // Cloud messages already shown in a notice since the last configuration change.
    QSet<QString> m_displayedPopoverMessages;
    std::atomic<quint64> m_totalBytes = 0;
    std::atomic_bool m_updatePending = false;
    bool m_applyingLargeChangeset = false;
    // Context of the notification observers and queued calls: it goes with this part.
    QObject m_context;
};

} // namespace rr

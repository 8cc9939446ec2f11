#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace rr {

class AppDelegate;
class EditWindowController;

// The one-per-login prompts of the main window and its housekeeping. After each interactive
// login at most one candidate is offered, the first whose condition holds; then the remote
// notice, and EWCPostLoginCompleteNotificationName says whether something was offered.
// Their memory across logins is in the user defaults. Main thread.
class QKPostLoginPrompts {
  public:
    static inline const QString QKRemoveOldBackupsSuppressAlertKey =
        QStringLiteral("QKRemoveOldBackupsSuppressAlertKey");
    static inline const QString QKUpgradePromptedToRemoveBackupsKey =
        QStringLiteral("QKUpgradePromptedToRemoveBackupsKey");
    static inline const QString QKRemoveOldBackupsReminderDateKey =
        QStringLiteral("QKRemoveOldBackupsReminderDateKey");
    static inline const QString QKLastHighlightBuildNumberKey =
        QStringLiteral("QKLastHighlightBuildNumberKey");
    static inline const QString QKDeletedLegacyRollbackDatabase =
        QStringLiteral("QKDeletedLegacyRollbackDatabase");
    static inline const QString QKRemoveOldBackupsHelpURLKey = QStringLiteral("QKRemoveOldBackupsHelpURLKey");
    static inline const QString LegacyRollbackFileName = QStringLiteral("skein.db.rollback");
    static constexpr int kReminderDays = 14;

    // The window the prompts are sheets of; the delegate may be null (a document on its own).
    QKPostLoginPrompts(EditWindowController* window, AppDelegate* delegate);

    // Opens the release notes of the vault document.
    void setShowReleaseNotes(std::function<void()> show) { m_showReleaseNotes = std::move(show); }
    // This build's number (CFBundleVersion).
    void setBuildNumber(qint64 build) { m_buildNumber = build; }

    // Runs the candidates in order, the remote notice, then posts the notification.
    // Answers whether something was offered.
    bool _postLoginInteractiveUpgrades();

    // The backup folder, or empty.
    static QString _oldBackupsURL();
    // Backups that older versions left in the folder: ".db" entries that are not hidden and not
    // backups of this version (our vault format, or a generated backup name).
    static QStringList obsoleteBackupsIn(const QString& folder);
    static bool _oldBackupsPresent();
    void _promptToRemoveOldBackups();
    static void _scheduleOldBackupsRemovalReminder();
    void _deleteOldBackups();
    void _promptToBackupSyncKey();
    bool _releaseNotesAvailable() const;
    void _showReleaseNotes();
    void _displayRemoteMessageIfAvailable();

    // Removes, once, the rollback file older versions left in the documents folder (off the
    // main thread; the folder is read here, on the caller's thread).
    static void _deleteRollbackDatabaseInOldLocationIfPresent(const QString& documentsFolder);
    // The removal itself, on the calling thread; its alert goes to the main thread.
    static void deleteLegacyRollbackFile(const QString& path);

    // A stored date is due in its own day or once it has passed; a missing date never is.
    static bool isDateDue(const QVariant& stored);

  private:
    QWidget* window() const;

    EditWindowController* m_window;
    AppDelegate* m_delegate;
    std::function<void()> m_showReleaseNotes;
    qint64 m_buildNumber = 0;
};

} // namespace rr

/*
 * Chooses one prompt to show after a login and keeps its memory in the user defaults, so that an
 * answer given now decides what the next login asks. The candidates share a local flag, offered:
 * once one of them sets it, the later ones are skipped without testing their conditions. Work that
 * runs later, such as sheet answers, queued calls and the remote fetch, takes copies or guarded
 * pointers instead of this object, which may be gone by then. The backup cleanup lists the folder
 * once to decide on the prompt and again before deleting.
 */
#include "app/QKPostLoginPrompts.h"

#include "app/AppDelegate.h"
#include "app/AppKeys.h"
#include "app/BackupSheetController.h"
#include "app/QKUpdateKeys.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVServiceURL.h"
#include "frameworks/CoreRurureru/RemoteMessageService.h"
#include "frameworks/VeilDB/VaultHeader.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Workspace.h"
#include "sync/QKBackupSyncKeyReminder.h"
#include "uikit/QKAlertHelpDelegate.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <span>

namespace rr {

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

// A backup this version made: our vault format (whole, damaged or empty), or the name the
// backups window gives its backups. Such a file is never obsolete, whatever it is named.
bool isCurrentBackup(const QFileInfo& file)
{
    // The date needs a space after it: "Rurureru 2024-03-05 14.30.db" matches, while "Rurureru
    // 2024-03-05.db" does not and goes on to the header check. A match keeps the file without
    // opening it.
    static const QRegularExpression generatedName(QStringLiteral(R"(^Rurureru \d{4}-\d\d-\d\d .*\.db$)"));
    if (generatedName.match(file.fileName()).hasMatch())
        return true;
    QFile handle(file.filePath());
    if (!handle.open(QIODevice::ReadOnly))
        return true; // what cannot be read is not known to be obsolete
    // A file shorter than a header gives fewer bytes. The span takes its size from what was read,
    // so the check does not run past the end of the buffer.
    const QByteArray start = handle.read(qint64(veildb::kHeaderSize));
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(start.constData()), size_t(start.size()));
    // Comparing with this one result means that any other finding keeps the file, so a doubtful
    // header does not lead to deletion.
    return veildb::VaultHeader::check(bytes) != veildb::VaultHeader::Check::NotAVault;
}

// Blocks until the user dismisses it, which is why the alert can live on the stack. The parent may
// be null.
void warn(QWidget* parent, const QString& message, const QString& informative)
{
    Alert alert(parent);
    alert.setAlertStyle(Alert::Style::Warning);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButton(L("OK"));
    alert.runModal();
}

} // namespace

QKPostLoginPrompts::QKPostLoginPrompts(EditWindowController* window, AppDelegate* delegate)
    : m_window(window), m_delegate(delegate)
{
}

// Null without a window controller; the prompts then run as modal alerts instead of sheets.
QWidget* QKPostLoginPrompts::window() const
{
    return m_window ? m_window->window() : nullptr;
}

// For a date stored as 14 March 18:00, 14 March 09:00 is due because the local day is the same, 13
// March 23:59 is not, and from 15 March on the plain comparison answers. Both sides are turned
// into local time, so that the days compared are the user's.
bool QKPostLoginPrompts::isDateDue(const QVariant& stored)
{
    const QDateTime date = stored.toDateTime();
    if (!stored.isValid() || !date.isValid())
        return false;
    const QDateTime now = Clock::current().now();
    return date.toLocalTime().date() == now.toLocalTime().date() || now > date;
}

// The order of the blocks is their priority. Testing offered first also holds back conditions that
// do work of their own: the folder listing, and _releaseNotesAvailable, which stores the build
// number on a first run.
bool QKPostLoginPrompts::_postLoginInteractiveUpgrades()
{
    bool offered = false;
    if (m_delegate && m_delegate->useMagicLinkTokenToSignInToLCIfAvailable())
        offered = true;

    if (!offered && _oldBackupsPresent() && !defaults().boolForKey(QKRemoveOldBackupsSuppressAlertKey)) {
        // Three states: not yet asked, so ask now; asked but without a date, so set one quietly
        // and leave the turn to later candidates; date due, so ask again. A date that has passed
        // stays due, so the prompt returns at later logins until Cancel moves the date, the
        // suppression box is ticked or no obsolete file is left.
        if (!defaults().boolForKey(QKUpgradePromptedToRemoveBackupsKey)) {
            _promptToRemoveOldBackups();
            // Records that the question was put, whatever the answer turns out to be.
            defaults().setBool(true, QKUpgradePromptedToRemoveBackupsKey);
            offered = true;
        } else if (!defaults().objectForKey(QKRemoveOldBackupsReminderDateKey).isValid()) {
            _scheduleOldBackupsRemovalReminder();
        } else if (isDateDue(defaults().objectForKey(QKRemoveOldBackupsReminderDateKey))) {
            _promptToRemoveOldBackups();
            offered = true;
        }
    }

    if (!offered &&
        isDateDue(defaults().objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey))) {
        _promptToBackupSyncKey();
        QKBackupSyncKeyReminder::setupReminder();
        offered = true;
    }

    if (!offered && _releaseNotesAvailable()) {
        // Queued: it runs after the notification below, as the other queued prompts would.
        QKPostLoginPrompts later(m_window, m_delegate);
        // The constructor takes neither the build number nor the callback, so both are copied
        // here. With the number left at 0, _showReleaseNotes would store 0 and the next login
        // would pass for a first installation.
        later.setBuildNumber(m_buildNumber);
        later.setShowReleaseNotes(m_showReleaseNotes);
        Dispatch::main([later]() mutable { later._showReleaseNotes(); });
        offered = true;
    }

    if (!offered && QKHKRegistrationManager::defaultManager().fetchlingScriptNeedsUpdate()) {
        Dispatch::main([] { QKHKRegistrationManager::defaultManager().promptToUpdateFetchlingScript(); });
        offered = true;
    }

    // Asked only once there is a beta channel to join: with no beta feed configured the answer
    // would change nothing.
    if (!offered && m_delegate && !defaults().boolForKey(QKPreferencePromptedForBetaUpdatesKey) &&
        QVServiceURL::configured(QKUpdaterBetaFeedKey, defaults(), QVBundledURLHandler::sharedHandler())
            .isValid()) {
        // Stored before asking, so a question left unanswered is not put again.
        defaults().setBool(true, QKPreferencePromptedForBetaUpdatesKey);
        m_delegate->askUserToEnableBetaUpdates();
        offered = true;
    }

    // Not guarded by offered, so the notice can come on top of a prompt. It arrives through a
    // callback and does not count in the value returned.
    _displayRemoteMessageIfAvailable();
    NotificationCenter::defaultCenter().post(EWCPostLoginCompleteNotificationName, nullptr,
                                             {{EWCPostLoginPromptShownKey, offered}});
    return offered;
}

void QKPostLoginPrompts::_promptToBackupSyncKey()
{
    // The reminder opens the backup without asking for the password the login just proved.
    if (m_delegate)
        m_delegate->backupSyncKeyWithAuthentication(false);
}

// The obsolete backups

QString QKPostLoginPrompts::_oldBackupsURL()
{
    return BackupSheetController::backupURL();
}

QStringList QKPostLoginPrompts::obsoleteBackupsIn(const QString& folder)
{
    QStringList obsolete;
    // QDir takes an empty path for the working directory, so without this check unrelated ".db"
    // files there would be listed and could be deleted.
    if (folder.isEmpty())
        return obsolete;
    // Subfolders are not searched, and hidden files are left out because the filter does not ask
    // for them.
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.db")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A symbolic link is skipped before its target is opened, so neither the link nor the file
        // behind it ends up in the list.
        if (!entry.isSymLink() && !isCurrentBackup(entry))
            obsolete.append(entry.filePath());
    }
    return obsolete;
}

bool QKPostLoginPrompts::_oldBackupsPresent()
{
    return !obsoleteBackupsIn(_oldBackupsURL()).isEmpty();
}

void QKPostLoginPrompts::_promptToRemoveOldBackups()
{
    // On the heap because a sheet's answer can come after this method has returned, and the
    // handler still reads the suppression box then.
    auto* alert = new Alert;
    alert->setAlertStyle(Alert::Style::Warning);
    QKAlertHelpDelegate::sharedDelegate().attach(*alert, QKRemoveOldBackupsHelpURLKey);
    alert->setShowsSuppressionButton(true);
    alert->setMessageText(L("Rurureru Upgrade Cleanup"));
    alert->setInformativeText(L("This version of Rurureru includes security and sync improvements that are "
                                "incompatible with Rurureru 3 backup data files. Would you like to remove "
                                "these files now?"));
    alert->addButton(L("Remove Obsolete Backups"));
    alert->addButton(L("Cancel"));
    // Turns null if the window controller is destroyed while the question is open; the deletion
    // then runs without a progress sheet.
    QPointer<EditWindowController> editWindow(m_window);
    AppDelegate* delegate = m_delegate;
    const auto answer = [alert, editWindow, delegate](int returnCode) {
        if (returnCode == ModalResponse::FirstButton) {
            QKPostLoginPrompts(editWindow, delegate)._deleteOldBackups();
        } else if (returnCode == ModalResponse::SecondButton) {
            // The box counts with Cancel alone. Any other way of closing stores nothing, so after
            // a first prompt the next login finds no date and schedules one.
            if (alert->suppressionButton()->isChecked())
                defaults().setBool(true, QKRemoveOldBackupsSuppressAlertKey);
            else
                _scheduleOldBackupsRemovalReminder();
        }
    };
    if (QWidget* parent = window()) {
        alert->beginSheetModalForWindow(parent, answer);
        return;
    }
    // The modal path feeds the same handler. The alert is deleted after it, since the handler
    // still needs the box.
    answer(alert->runModal());
    delete alert;
}

void QKPostLoginPrompts::_scheduleOldBackupsRemovalReminder()
{
    // Cancelled on 1 March at 10:00, the prompt is due again from the start of 15 March, as
    // isDateDue accepts the whole day.
    defaults().setObject(Clock::current().now().addDays(kReminderDays), QKRemoveOldBackupsReminderDateKey);
}

void QKPostLoginPrompts::_deleteOldBackups()
{
    const QString folder = _oldBackupsURL();
    if (folder.isEmpty()) {
        warn(window(), L("Rurureru does not have permission to access the old backup files for removal."),
             L("Unable to Access Backups"));
        return;
    }
    if (m_window)
        m_window->showProgressSheetWithMessage(L("Removing obselete backups..."));
    // Listed again: only files that are still obsolete now are removed.
    const QStringList obsolete = obsoleteBackupsIn(folder);
    qsizetype removed = 0;
    bool failed = false;
    QString reason;
    // Stops at the first failure: with five files and the third one locked, two are removed, the
    // last two are not tried and the summary says 2.
    for (const QString& path : obsolete) {
        QFile file(path);
        if (!file.remove()) {
            failed = true;
            reason = file.errorString();
            break;
        }
        ++removed;
    }
    // Counts what was removed, also when a removal failed.
    const QString summary = L("Removed %1 obselete backups").arg(removed);
    // A failure returns before the backup path preference is touched, so the same folder is looked
    // at next time. The progress sheet goes first, to make room for the warning on the same
    // window.
    if (failed) {
        if (m_window)
            m_window->dismissProgressSheet();
        QVLog(QStringLiteral("An obsolete backup could not be removed (%1 were)").arg(removed));
        if (reason.isEmpty())
            warn(window(), L("An unknown error occurred deleting the backup files."),
                 L("Unable to Delete File"));
        else
            warn(window(), L("Unable to Delete File"), reason + QLatin1Char('\n') + summary);
        return;
    }
    // Back to the default folder, unless backups of this version still live here.
    if (QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty())
        defaults().removeObjectForKey(QKBackupPathPreferenceKey);
    if (m_window)
        m_window->finishProgressSheetWithMessage(summary);
}

// Release notes

bool QKPostLoginPrompts::_releaseNotesAvailable() const
{
    // With build 120, a stored 0 becomes 120 and answers false, 110 answers true, and 130, left by
    // a newer build, answers false and stays as it is.
    const qint64 stored = defaults().integerForKey(QKLastHighlightBuildNumberKey);
    if (stored == 0) {
        // A first installation has no news to tell.
        defaults().setInteger(m_buildNumber, QKLastHighlightBuildNumberKey);
        return false;
    }
    return stored < m_buildNumber;
}

void QKPostLoginPrompts::_showReleaseNotes()
{
    // Stored before the notes open, and also when no callback is set, so this build's notes are
    // offered once.
    defaults().setInteger(m_buildNumber, QKLastHighlightBuildNumberKey);
    if (m_showReleaseNotes)
        m_showReleaseNotes();
}

// The remote notice

void QKPostLoginPrompts::_displayRemoteMessageIfAvailable()
{
    // The first preferred language cut to two letters: "de-DE" gives "de". An empty list gives an
    // empty string, which falls back to English below.
    QString language = QLocale().uiLanguages().value(0).left(2);
    if (language.size() < 2)
        language = QStringLiteral("en");
    // The window may close before the fetch answers; the pointer is then null and the notice runs
    // as a modal alert.
    QPointer<QWidget> parent = window();
    RemoteMessageService::fetchMessageWithCompletion(
        [parent, language](const std::optional<RemoteMessage>& message) {
            if (!message)
                return;
            auto* alert = new Alert;
            alert->setAlertStyle(Alert::Style::Informational);
            const QString title = message->title().translationForLanguageCode(language);
            alert->setMessageText(title.isEmpty() ? L("Important Message") : title);
            alert->setInformativeText(message->message().translationForLanguageCode(language));
            const bool hasLink = message->url().isValid();
            if (hasLink)
                alert->addButton(L("More Info"));
            alert->addButton(L("Dismiss"))->setShortcut(QKeySequence(Qt::Key_Escape));
            // Copied because the sheet's answer can come after the callback, and with it the
            // message reference, has ended.
            const RemoteMessage shown = *message;
            // Without a link, Dismiss is the first button, so the return code alone does not mean
            // More Info. Either button marks the message as viewed, even when the link fails to
            // open.
            const auto answer = [shown, hasLink](int returnCode) {
                if (hasLink && returnCode == ModalResponse::FirstButton && !Workspace::openURL(shown.url()))
                    QVLog("The link of the remote notice could not be opened");
                RemoteMessageService::viewedMessage(shown);
            };
            if (parent) {
                alert->beginSheetModalForWindow(parent, answer);
                return;
            }
            answer(alert->runModal());
            delete alert;
        });
}

// The legacy rollback file

void QKPostLoginPrompts::_deleteRollbackDatabaseInOldLocationIfPresent(const QString& documentsFolder)
{
    // An empty folder would make the path relative to the working directory.
    if (documentsFolder.isEmpty())
        return;
    const QString path = QDir(documentsFolder).filePath(LegacyRollbackFileName);
    Dispatch::global(Priority::Low, [path] { deleteLegacyRollbackFile(path); });
}

void QKPostLoginPrompts::deleteLegacyRollbackFile(const QString& path)
{
    if (defaults().boolForKey(QKDeletedLegacyRollbackDatabase))
        return;
    QFile file(path);
    // A file that does not exist counts as done too, so later logins stop at the key without
    // looking at the disk.
    if (!file.exists() || file.remove()) {
        defaults().setBool(true, QKDeletedLegacyRollbackDatabase);
        return;
    }
    // The key stays unset: the next login tries again.
    const QString reason = file.errorString();
    // This may run on a background queue, so the alert moves to the main thread and takes the
    // error text by value.
    Dispatch::main([reason] {
        Alert alert;
        alert.setAlertStyle(Alert::Style::Warning);
        alert.setMessageText(L("Error removing legacy rollback database"));
        alert.setInformativeText(reason);
        alert.addButton(L("Dismiss"));
        alert.runModal();
    });
}

} // namespace rr

/*
 * Drives a master password change through the password sheet of an unlocked vault and checks what
 * it leaves in the database file, in the manager's cached password and in the fingerprint item.
 * The first fixture works the sheet in this process, and a subclass adds a keyring to it. The last
 * fixture keeps its own database closed and has a child process make the change, so that the child
 * can be killed midway. Results are judged by opening the file with each password and counting
 * records, where -1 stands for a password that does not open it. The re-key ends some time after
 * the submit, so tests wait for it before they look.
 */
#include "tests/app/FingerprintKeyring.h"
#include "tests/app/HeldEngine.h"
#include "tests/app/StartupFixture.h"
#include "tests/app/TestClock.h"
#include "tests/app/UnlockedVault.h"

#include "app/QKPasswordResetController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "uikit/QKSpinner.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace rr::test {
namespace {

const QString kOld = QStringLiteral("correct horse");

// Each test gets its own vault, open under kOld. fill() prepares the sheet without submitting, for
// the refusals; change() goes through to the end of a re-key that is expected to succeed.
class PasswordChange : public ::testing::Test {
  protected:
    // A fatal assertion inside a called function only returns from that function, so the wrapper
    // is what stops the test when the vault could not be opened.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(vault.open(kOld)); }

    QKPasswordResetController* sheet() { return vault.document()->passwordResetController(); }
    // Leaves the sheet open and filled in, not submitted. The visibility check is fatal, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void fill(const QString& current, const QString& proposed, const QString& confirmation)
    {
        vault.document()->changePassword();
        ASSERT_TRUE(sheet()->sheet()->isVisible());
        sheet()->oldPasswordField()->setText(current);
        sheet()->changePasswordField()->setText(proposed);
        sheet()->verifyPasswordField()->setText(confirmation);
    }
    // Submits and waits for the sheet to close after the re-key.
    void change(const QString& proposed)
    {
        // The current password typed here is kOld, so a second change() in one test works only
        // after the vault has been put back under kOld.
        fill(kOld, proposed, proposed);
        sheet()->changePassword();
        // Both conditions are needed: the sheet must be gone and the re-key must no longer be
        // underway before a test reads the file or the cached password.
        ASSERT_TRUE(
            waitUntil([&] { return !sheet()->sheet()->isVisible() && !sheet()->isRekeyUnderway(); }, 20000));
    }
    QList<QLabel*> labels()
    {
        return {sheet()->authenticationErrorLabel(), sheet()->blankErrorLabel(),
                sheet()->confirmationErrorLabel(), sheet()->lengthErrorLabel()};
    }
    // Tells which reason the sheet shows for a refusal, so a test can compare it with the one
    // label it expects.
    QLabel* visibleLabel()
    {
        QLabel* shown = nullptr;
        // A widget counts as visible only while its window is shown, so this has to be asked
        // before the sheet is cancelled.
        for (QLabel* label : labels())
            if (label->isVisible())
                shown = shown ? nullptr : label; // more than one is a failure too
        return shown;
    }

    UnlockedVault vault;
};

TEST_F(PasswordChange, WrongCurrentPasswordChangesNothing)
{
    // Counted while the vault is open, as the baseline for the count read back from the file at
    // the end.
    const int records = vault.recordCount();
    // The first two are near misses: one differs in the case of a letter, one has a trailing space
    // that trimming would remove. Empty and unrelated input complete the set.
    for (const QString& current : {QStringLiteral("Correct horse"), QStringLiteral("correct horse "),
                                   QString(), QStringLiteral("battery staple")}) {
        SCOPED_TRACE(current.toStdString());
        // The new password and its confirmation are acceptable, so the current password is the one
        // thing left to refuse.
        ASSERT_NO_FATAL_FAILURE(fill(current, "new password", "new password"));
        sheet()->changePassword();
        EXPECT_EQ(visibleLabel(), sheet()->authenticationErrorLabel());
        // A refused current password clears the new one too, so all three have to be typed again.
        for (QLineEdit* field :
             {sheet()->oldPasswordField(), sheet()->changePasswordField(), sheet()->verifyPasswordField()})
            EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(sheet()->submitButton()->isEnabled() && sheet()->cancelButton()->isEnabled());
        EXPECT_FALSE(sheet()->isRekeyUnderway());
        sheet()->cancel();
    }
    // Gives work still queued by the rounds a chance to run, so that a re-key started late would
    // show in the checks below.
    settle();
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret(kOld));
    // Reads the file itself; the line before covers the password held in memory, and the two could
    // differ.
    EXPECT_EQ(UnlockedVault::recordCountWith(vault.databasePath(), kOld), records);
    EXPECT_EQ(UnlockedVault::recordCountWith(vault.databasePath(), "new password"), -1);
}

TEST_F(PasswordChange, RefusedNewPasswordsShowTheirReasonInTheOrderOfTheChecks)
{
    // The rows pin down the order blank, mismatch, length. Two blanks against "other" fit both of
    // the first two reasons and must show the blank one. The NUL row has equal, non-blank entries,
    // so it gets past both and reaches the last check.
    const struct {
        const char* name;
        QString proposed, confirmation;
        QLabel* (QKPasswordResetController::*label)() const;
    } cases[] = {
        {"empty", "", "", &QKPasswordResetController::blankErrorLabel},
        {"spaces and tabs only", " \t  ", " \t  ", &QKPasswordResetController::blankErrorLabel},
        {"blank comes before a mismatch", "  ", "other", &QKPasswordResetController::blankErrorLabel},
        {"mismatch", "new password", "new passwort", &QKPasswordResetController::confirmationErrorLabel},
        {"differs only in case", "New Password", "new password",
         &QKPasswordResetController::confirmationErrorLabel},
        {"NUL inside", QStringLiteral("new") + QChar(0) + "pass", QStringLiteral("new") + QChar(0) + "pass",
         &QKPasswordResetController::lengthErrorLabel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current password is right in each row, so the authentication label cannot be the one
        // that shows.
        ASSERT_NO_FATAL_FAILURE(fill(kOld, c.proposed, c.confirmation));
        sheet()->changePassword();
        // The table holds a pointer to the label's accessor, which is called here on the live
        // sheet.
        EXPECT_EQ(visibleLabel(), (sheet()->*c.label)());
        EXPECT_TRUE(sheet()->changePasswordField()->text().isEmpty());
        EXPECT_TRUE(sheet()->verifyPasswordField()->text().isEmpty());
        EXPECT_TRUE(sheet()->submitButton()->isEnabled());
        EXPECT_TRUE(sheet()->sheet()->isVisible());
        // Typing a new password again hides the reasons about it.
        QTest::keyClicks(sheet()->changePasswordField(), "x");
        // These two reasons concern the new password field itself. The mismatch label is not
        // checked here.
        EXPECT_FALSE(sheet()->blankErrorLabel()->isVisible() || sheet()->lengthErrorLabel()->isVisible());
        sheet()->cancel();
    }
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret(kOld));
}

TEST_F(PasswordChange, NewPasswordIsStoredAsTypedAndOnlyItOpensTheVaultAfterARestart)
{
    const int records = vault.recordCount();
    // Leading blanks and a trailing tab show whether the password is trimmed on its way: if it
    // were, "spaced out" would open the vault further down.
    const QString proposed = QStringLiteral("  spaced out \t");
    ASSERT_NO_FATAL_FAILURE(change(proposed));
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret(proposed));
    // The change detaches the sync session from the database, and a session must be running again
    // afterwards.
    EXPECT_TRUE(QVSession::sharedSession().isSessionRunning());
    for (QLineEdit* field :
         {sheet()->oldPasswordField(), sheet()->changePasswordField(), sheet()->verifyPasswordField()})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(sheet()->progressIndicator()->isAnimating());
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());

    // Closes the application's own connection first, so that the counts below come from opening
    // the file afresh, as after a restart.
    vault.manager().reallyCloseDatabase();
    EXPECT_EQ(UnlockedVault::recordCountWith(vault.databasePath(), kOld), -1);
    EXPECT_EQ(UnlockedVault::recordCountWith(vault.databasePath(), "spaced out"), -1);
    EXPECT_EQ(UnlockedVault::recordCountWith(vault.databasePath(), proposed), records);
}

TEST_F(PasswordChange, StagedAutoFillWebsitesAreMergedBeforeTheRekey)
{
    const QString entryKey = vault.addEntry("Mail");
    {
        // A second manager on the same file plays the AutoFill extension, which stages web sites
        // beside the vault instead of writing them into it.
        VeilDBManager extension(QUrl::fromLocalFile(vault.databasePath()));
        // Has to be set before opening: the key is derived with this count, and another count
        // would give a key that does not fit the vault.
        extension.setKdfIterations(StartupFixture::kIterations);
        ASSERT_TRUE(extension.openRurureruDatabaseWithPassword(StartupFixture::secret(kOld)));
        DMStagedAutoFillDatabase::stageField(extension, entryKey, vault.websiteType()->key(),
                                             "https://mail.example");
        // The second connection is closed before the change, so it is not holding the file while
        // the re-key runs.
        extension.reallyCloseDatabase();
    }
    const QString staged = DMStagedAutoFillDatabase::path(vault.manager());
    // Without this check the test for the missing file below would also pass if nothing had been
    // staged.
    ASSERT_TRUE(QFileInfo::exists(staged));
    ASSERT_NO_FATAL_FAILURE(change("after the merge"));
    EXPECT_FALSE(QFileInfo::exists(staged))
        << "a staged file under the old password could never be read again";
    // The file being gone is not enough, since deleting it unread would look the same. The address
    // must have arrived in the entry.
    EXPECT_TRUE(entryFieldValues(entryKey).contains("https://mail.example"));
}

TEST_F(PasswordChange, RekeyWaitsForAnEndingSyncSession)
{
    // The engine holds the end of the session open until release(), which leaves the submit below
    // with something to wait for.
    auto engine = startHeldSessionEnd();
    ASSERT_NO_FATAL_FAILURE(fill(kOld, "after the sync", "after the sync"));
    sheet()->changePassword();
    ASSERT_TRUE(QVSessionWaiter::isWaiting());
    // Time in which a re-key that did not wait would begin.
    settle();
    EXPECT_FALSE(sheet()->isRekeyUnderway());
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret(kOld));
    engine->release();
    // No second submit: the waiting change goes on by itself once the session has ended.
    ASSERT_TRUE(
        waitUntil([&] { return !sheet()->sheet()->isVisible() && !sheet()->isRekeyUnderway(); }, 20000));
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret("after the sync"));
    EXPECT_TRUE(QVSession::sharedSession().isSessionRunning());
}

TEST_F(PasswordChange, AnEndOfTheSessionThatOutlastsTheLocksBoundIsCancelledAndTheRekeyGoesOn)
{
    // Time is moved by hand, so the bound can be tested to the second without sitting through it.
    const auto clock = std::make_shared<TestClock>();
    Clock::install(clock);
    // An end that began after the waiting sheet let the change through.
    const auto engine = startHeldSessionEnd();
    QKPasswordResetController* controller = sheet();
    // Written on the worker and read on this thread, hence atomic.
    std::atomic_bool started = false, detached = false;
    // The call blocks until the session lets go, so it runs on a global queue while this thread
    // polls. The lambda refers to locals of the test, which have to outlive it.
    Dispatch::global(Priority::Default, [&] {
        started = true;
        vault.document()->passwordResetControllerWillResetPassword(*controller);
        detached = true;
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // The flag is set just before the call, so it does not show that the wait has begun. This
    // pause gives the worker time to get there.
    QTest::qWait(100); // inside the wait, its bound counted from now
    // Stops 1000 short of the bound. The 1001 added later comes to one past it, so the end must be
    // left alone here and cancelled there.
    clock->advance(QKDocument::kSessionEndWaitMs - 1000);
    QTest::qWait(300);
    EXPECT_FALSE(detached) << "the end still has a second of its bound";

    clock->advance(1001);
    EXPECT_TRUE(waitUntil([&] { return detached.load(); }, 20000)) << "the change waited without end";
    EXPECT_TRUE(engine->sawCancel);
    EXPECT_TRUE(engine->released) << "the session let go of the database before the re-key";
    // The cancelled end is reported as the session's last error, with a text that names the
    // password change as the cause.
    const Error error = QVSession::sharedSession().lastError();
    EXPECT_EQ(error.domain(), QVSessionClientErrorDomain);
    EXPECT_EQ(error.localizedDescription(), "Sync canceled for the password change");

    engine->release();
    // Session, engine, error and clock are shared by the whole process, so they are reset here for
    // the tests that follow.
    QVSession::sharedSession().setEngine(nullptr);
    QVSession::sharedSession().setLastError({});
    Clock::install(nullptr);
}

// The fingerprint item holds the master password; the change keeps them in step.
class PasswordChangeWithFingerprint : public PasswordChange {
  protected:
    // The keyring is set up before the vault is opened, and the item is filled last, with the
    // password the vault then has.
    void SetUp() override
    {
        keyring = std::make_unique<FingerprintKeyring>();
        PasswordChange::SetUp();
        keyring->store(kOld);
    }
    // A null value removes the key, which is a different state from a stored false. The tests need
    // both.
    static void setFingerprintUnlock(const QVariant& value)
    {
        if (value.isNull())
            UserDefaults::standardUserDefaults().removeObjectForKey(FingerprintKeyring::EnabledKey);
        else
            UserDefaults::standardUserDefaults().setObject(value, FingerprintKeyring::EnabledKey);
    }

    // Created in SetUp() rather than with the fixture. As a member of the derived class it is
    // destroyed before the vault in the base.
    std::unique_ptr<FingerprintKeyring> keyring;
};

TEST_F(PasswordChangeWithFingerprint, ItemGetsTheNewPasswordWhenFingerprintUnlockIsOn)
{
    setFingerprintUnlock(true);
    ASSERT_NO_FATAL_FAILURE(change("fingerprint follows"));
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
    EXPECT_EQ(keyring->stored(), StartupFixture::secret("fingerprint follows"));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(FingerprintKeyring::EnabledKey));
}

TEST_F(PasswordChangeWithFingerprint, ItemIsNotTouchedWhenFingerprintUnlockIsOffOrUnset)
{
    for (const QVariant& setting : {QVariant(false), QVariant()}) {
        SCOPED_TRACE(setting.isNull() ? "unset" : "off");
        setFingerprintUnlock(setting);
        const QString proposed = setting.isNull() ? "second change" : "first change";
        // Taken anew in each round, so the comparison covers just this change.
        const int callsBefore = keyring->verifications();
        ASSERT_NO_FATAL_FAILURE(change(proposed));
        EXPECT_EQ(keyring->verifications(), callsBefore) << "no fingerprint prompt";
        EXPECT_EQ(keyring->stored(), StartupFixture::secret(kOld));
        // The next round starts from the new password.
        vault.manager().reallyCloseDatabase();
        ASSERT_TRUE(vault.manager().openRurureruDatabaseWithPassword(StartupFixture::secret(proposed)));
        // Puts kOld back, because change() types it as the current password in the second round
        // and the item still holds it.
        ASSERT_TRUE(vault.manager().rekeyDatabaseWithPassword(StartupFixture::secret(kOld)));
    }
}

TEST_F(PasswordChangeWithFingerprint, CancelledPromptSwitchesFingerprintUnlockOffRatherThanKeepTheOldPassword)
{
    setFingerprintUnlock(true);
    // The prompt gets no answer from the sensor, so the change can go on only once the dialog is
    // dismissed.
    keyring->waitForever();
    // The prompt opens while change() is waiting, at a moment the test does not know, so a
    // repeating timer looks for it. The password sheet may be the active modal window too and is
    // left alone by its object name.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (dialog->objectName() != "PasswordReset")
                dialog->reject();
    });
    cancel.start(50);
    ASSERT_NO_FATAL_FAILURE(change("prompt cancelled"));
    cancel.stop();
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret("prompt cancelled"));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(FingerprintKeyring::EnabledKey));
    // Receives a password if one is found; the test looks only at the returned status.
    SecureString none;
    // The item is removed along with the setting, so the old password does not stay behind in it.
    EXPECT_EQ(keyring->item->lookupPassword(none), QVKeychainItem::statusItemNotFound);
    ASSERT_EQ(vault.startup.alerts.shown().size(), 1);
    EXPECT_EQ(vault.startup.alerts.shown().first().messageText, "Fingerprint unlock is switched off");
}

// A change killed at any point leaves a vault that exactly one of the two passwords opens, with
// every record in it.
class PasswordChangeKilled : public ::testing::Test {
  protected:
    static constexpr int kRecords = 40;
    const QString kNew = QStringLiteral("the new one");

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vault.open(kOld));
        for (int i = 0; i < kRecords; ++i)
            vault.addEntry(QStringLiteral("Record %1").arg(i));
        // Taken from the vault instead of kRecords, so it includes whatever else recordCount()
        // counts.
        records = vault.recordCount();
        databasePath = vault.databasePath();
        home = vault.startup.home.path();
        // The file is copied only after it has been closed, so no open connection can be writing
        // to it meanwhile.
        vault.manager().reallyCloseDatabase();
        // Opened just to obtain a unique name. QFile::copy() refuses an existing target, which is
        // why the empty file is removed before the copy.
        ASSERT_TRUE(copy.open());
        QFile::remove(copy.fileName());
        ASSERT_TRUE(QFile::copy(databasePath, copy.fileName()));
    }
    // Puts the saved vault back in place, so each child starts from the same records under the old
    // password whatever the last one left.
    void restore()
    {
        QFile::remove(databasePath);
        ASSERT_TRUE(QFile::copy(copy.fileName(), databasePath));
    }
    // Starts the separate program that makes the change. It is pointed at the fixture's home and
    // told both passwords, where to die, and the iteration count it needs to derive the vault's
    // key.
    std::unique_ptr<QProcess> start(const QString& killPoint)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RURURERU_HOME", home);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child->setProcessEnvironment(environment);
        // The child's errors appear in the test output, while its standard output stays readable
        // for the "unlocked" line.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(PASSWORD_CHANGE_CHILD,
                     {kOld, kNew, killPoint, QString::number(StartupFixture::kIterations)});
        // An ASSERT would not compile here, since it returns nothing and this function has a
        // result.
        EXPECT_TRUE(child->waitForStarted());
        return child;
    }
    // Exactly one password opens, and that vault holds every record.
    void expectOneIntactVault(const std::string& trace)
    {
        const int withOld = UnlockedVault::recordCountWith(databasePath, kOld);
        const int withNew = UnlockedVault::recordCountWith(databasePath, kNew);
        // The two sides must differ. Both true means that neither password opens the file, both
        // false that each of them does.
        EXPECT_TRUE((withOld == -1) != (withNew == -1))
            << trace << ": old " << withOld << ", new " << withNew;
        // The password that fails gives -1, so the larger value is the count from the one that
        // works.
        EXPECT_EQ(std::max(withOld, withNew), records) << trace;
    }

    // Its home holds the vault the child changes; its database stays closed meanwhile.
    UnlockedVault vault;
    QString home, databasePath;
    int records = 0;
    QTemporaryFile copy;
};

TEST_F(PasswordChangeKilled, AtEachStepOfTheRekey)
{
    for (const QString step : {"copied", "synced", "renamed", "reopened"}) {
        ASSERT_NO_FATAL_FAILURE(restore());
        auto child = start(step);
        ASSERT_TRUE(child->waitForFinished(60000)) << step.toStdString();
        // A process that dies from a signal reports CrashExit. A normal exit would mean the child
        // passed the step without being killed there.
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit) << step.toStdString() << " was never reached";
        expectOneIntactVault(step.toStdString());
    }
}

TEST_F(PasswordChangeKilled, AtEveryOtherPageWrittenUntilTheChangeIsDone)
{
    int killed = 0;
    // Tries writes 1, 3, 5 and so on until a child gets through. If a change wrote 12 pages,
    // writes 1 to 11 would kill six children and the one told to die at 13 would finish.
    for (int write = 1;; write += 2) {
        ASSERT_NO_FATAL_FAILURE(restore());
        auto child = start(QStringLiteral("write:%1").arg(write));
        ASSERT_TRUE(child->waitForFinished(60000)) << write;
        const std::string trace = "page write " + std::to_string(write);
        if (child->exitStatus() == QProcess::NormalExit) {
            // Past the last write the change completes, and only the new password opens the vault.
            EXPECT_EQ(child->exitCode(), 0) << trace;
            EXPECT_EQ(UnlockedVault::recordCountWith(databasePath, kNew), records) << trace;
            EXPECT_EQ(UnlockedVault::recordCountWith(databasePath, kOld), -1) << trace;
            break;
        }
        ++killed;
        expectOneIntactVault(trace);
    }
    // Keeps the test from passing when the kill point is hardly ever hit: at least six children
    // must have died, so the last of them at write 11 or later.
    EXPECT_GT(killed, 5) << "the merge and the re-key write pages";
}

TEST_F(PasswordChangeKilled, AtRandomTimes)
{
    // The fixed seed gives the same delays in each run, though where in the change they fall still
    // depends on the machine.
    QRandomGenerator random(23);
    for (int round = 0; round < 20; ++round) {
        ASSERT_NO_FATAL_FAILURE(restore());
        auto child = start("none");
        ASSERT_TRUE(child->waitForReadyRead(60000));
        // Waiting for this line makes the delay count from the unlock and not from the start of
        // the process.
        ASSERT_TRUE(child->readLine().startsWith("unlocked"));
        // The condition stays false, so this is a plain delay of 0 to 119.
        waitUntil([] { return false; }, int(random.bounded(120)));
        // A child that has already finished is not affected. The vault then opens with the new
        // password alone, which the check accepts as well.
        child->kill();
        child->waitForFinished(60000);
        expectOneIntactVault("round " + std::to_string(round));
    }
}

} // namespace
} // namespace rr::test

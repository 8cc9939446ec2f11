#include "tests/app/StartupFixture.h"
#include "tests/app/UnlockedVault.h"

#include "app/AppKeys.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/CredentialIdentityStore.h"

#include "uikit/QKTableView.h"
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Counts the times a window is shown.
class ShowCounter : public QObject {
  public:
    // Keeps a reference to the caller's counter, which therefore has to outlive this object.
    explicit ShowCounter(int& shown) : m_shown(shown) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++m_shown;
        // The event is counted and passed on, so the window behaves as it does without the filter.
        return QObject::eventFilter(watched, event);
    }

  private:
    int& m_shown;
};

const char* const kPassword = "correct horse";

// Records the steps served by other parts, with what could be seen of the vault at each.
struct RecordingServices : QKPostLoginServices {
    // Must be set before the first step arrives, since calling an empty std::function throws.
    // SetUp() does so before any test unlocks.
    std::function<QString()> observe;
    QStringList steps;
    int gettingStartedShown = 0;
    bool hasGettingStartedWindow = true;

    // An entry reads like "polling: session data", the name of the step and then the state. Tests
    // may compare it whole or just its beginning.
    void note(const QString& step) { steps << step + QStringLiteral(": ") + observe(); }
    void startObservingScreenSaverAndScreenLock() override { note(QStringLiteral("screen lock")); }
    void loadAutolockConfigurationAndStartTimer() override { note(QStringLiteral("auto-lock")); }
    void setupSyncConfigurationRurureruCloudAuthSubAndEndSession() override
    {
        note(QStringLiteral("sync setup"));
    }
    void checkForOldSyncSettings() override { note(QStringLiteral("old sync settings")); }
    void startEndSessionPolling() override { note(QStringLiteral("polling")); }
    // The result says whether a window was shown. With false the document must keep its one-time
    // offer, and nothing is counted.
    bool showFetchlingSetup() override
    {
        if (hasGettingStartedWindow)
            ++gettingStartedShown;
        return hasGettingStartedWindow;
    }
};

// A vault with categories Archive (empty), Banking (Current account, Savings) and Work (VPN,
// Wiki), and one entry without category; locked, its window on the lock screen.
class PostLoginTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        startup.launch();
        ASSERT_NE(document(), nullptr);
        // Keeps the initial data out of the new vault, so its categories and entries are the ones
        // made below and the row numbers in the tests hold.
        document()->setDefersInstallingInitialDataOnDbCreation(true);
        startup.createDatabase(kPassword);
        // Needs the database open, so it comes before lock().
        makeRecords();
        document()->setPostLoginServices(&services);
        services.observe = [this] { return observedState(); };
        window()->setSetupNewDatabase(false);
        // Creating the vault may have started the observing. It is stopped so that "sync
        // observing" in a recorded step is the work of the unlock under test.
        document()->syncController()->stopObservingNotifications();
        // Lets the shared store finish what it has queued before the identities are switched on
        // and the vault is locked.
        QVAutoFillStore::setupSharedStoreWithCompletion(
            [](QVAutoFillStore* store) { store->waitUntilIdle(); });
        // offeredWebsites() reads this store, so it has to be enabled before a test fills it.
        ASSERT_TRUE(CredentialIdentityStore().setEnabled(true));
        lock();
    }

    void TearDown() override
    {
        // Work still queued in the shared store is finished while the vault and its document
        // exist.
        QVAutoFillStore::setupSharedStoreWithCompletion(
            [](QVAutoFillStore* store) { store->waitUntilIdle(); });
        // The services are declared after startup and so are destroyed before it. The document
        // must not keep a pointer to them until then.
        document()->setPostLoginServices(nullptr);
    }

    QKDocument* document() const { return startup.document(); }
    EditWindowController* window() const { return document()->editWindowController(); }
    VeilDBManager& manager() const { return document()->veilDBManager(); }
    QString stagedPath() const { return DMStagedAutoFillDatabase::path(manager()); }

    // Types and categories are saved before the entries that refer to them. The keys the tests
    // need are kept in members, and the names are chosen so that both categories and entries have
    // a known order.
    void makeRecords()
    {
        username = DMType::typeWithName(QStringLiteral("Username"));
        username->save();
        website = DMType::create(QStringLiteral("Website"), DMModeURLMode);
        website->save();
        DMCategory::create(QStringLiteral("Archive"))->save();
        // Saves an entry and returns its key. A null category leaves the entry outside all
        // categories. The single user name "jo" is why the field values expected in the tests
        // begin with it.
        const auto add = [this](const QString& name, const DMCategoryPtr& category) {
            auto entry = DMEntry::create();
            entry->setName(name);
            if (category)
                entry->setCategory(category);
            entry->addFieldObject(DMField::create(username, QStringLiteral("jo")));
            entry->save();
            return entry->key();
        };
        auto banking = DMCategory::create(QStringLiteral("Banking"));
        banking->save();
        currentAccount = add(QStringLiteral("Current account"), banking);
        savings = add(QStringLiteral("Savings"), banking);
        auto work = DMCategory::create(QStringLiteral("Work"));
        work->save();
        add(QStringLiteral("VPN"), work);
        wiki = add(QStringLiteral("Wiki"), work);
        loose = add(QStringLiteral("Loose"), nullptr);
    }

    // Locks in three steps: the sync session is stopped and detached, then the database is closed,
    // then the window goes to its lock screen. The wait between the first two matters, as a
    // session still attached would be using the database being closed.
    void lock()
    {
        bool stopped = false;
        QVSession::sharedSession().deleteAndQueueSessionAndDetach(false, [&] { stopped = true; });
        ASSERT_TRUE(waitUntil([&] { return stopped; }));
        manager().reallyCloseDatabase();
        window()->lockWindow();
    }

    // Queues a marker and waits until it has run, by which time the blocks queued before it have
    // run as well. Work that those blocks queue in turn may still be left, so some tests drain
    // twice.
    static void drainMainQueue()
    {
        bool drained = false;
        Dispatch::main([&] { drained = true; });
        ASSERT_TRUE(waitUntil([&] { return drained; }));
    }

    // Unlocks as a user would, by typing into the window, and also waits for the first round of
    // queued follow-up work.
    void unlockInWindow()
    {
        window()->activeMasterPasswordField()->setText(kPassword);
        window()->login();
        // The login is over when it fails as well, so the next line checks that the database is
        // really open.
        ASSERT_TRUE(waitUntil([&] { return !window()->loggingIn(); }, 20000));
        ASSERT_TRUE(manager().isDatabaseUnlocked());
        drainMainQueue();
    }

    // Opens the database directly and then tells the document that the panel logged in, so the
    // window's own login is not involved.
    void unlockInPanel()
    {
        ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
        document()->loginFromHotKeyPanelController(*document()->hotKeyPanelController());
        drainMainQueue();
    }

    // The AutoFill extension's own connection to the vault, used while the application is
    // locked or unlocked alike.
    void asExtension(const std::function<void(VeilDBManager&)>& work)
    {
        // A separate manager on the same file, so the application's connection stays as it is,
        // open or closed.
        VeilDBManager extension(QUrl::fromLocalFile(manager().databasePath()));
        // Before the open, because the count goes into deriving the key and has to match the one
        // the vault was made with.
        extension.setKdfIterations(StartupFixture::kIterations);
        ASSERT_TRUE(extension.openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
        work(extension);
        // Closed right after the work, so no second connection is left when the application
        // unlocks or merges.
        extension.reallyCloseDatabase();
    }

    void stageWebsite(const QString& entryKey, const QString& address)
    {
        // Writes to the staged file and not to the vault, with the entry and the field type given
        // by their keys.
        asExtension([&](VeilDBManager& extension) {
            DMStagedAutoFillDatabase::stageField(extension, entryKey, website->key(), address);
        });
    }

    // As the detail pane leaves it when it shows a record.
    void setLastEntry(const QString& guid)
    {
        asExtension([&](VeilDBManager& vault) { vault.setPreferenceValue(QKSettingLastEntryGUID, guid); });
    }

    // The web sites the AutoFill host offers for an entry, once the store's queue has run.
    static QStringList offeredWebsites(const QString& entryKey)
    {
        // The store fills the identities on its own queue. Reading before that is idle could give
        // the result of an earlier state.
        QVAutoFillStore::setupSharedStoreWithCompletion(
            [](QVAutoFillStore* store) { store->waitUntilIdle(); });
        QStringList offered;
        for (const CredentialIdentity& identity : CredentialIdentityStore().credentialIdentities())
            if (identity.recordIdentifier == entryKey)
                offered << identity.serviceIdentifier;
        // Sorted so that the comparisons do not depend on the order in which the identities are
        // listed.
        offered.sort();
        return offered;
    }

    static QStringList fieldValues(const QString& entryKey) { return entryFieldValues(entryKey); }

    QString selectedName() const
    {
        // No selection gives an empty name instead of a null entry, so the tests can compare it
        // straight away.
        return window()->selectedEntry() ? window()->selectedEntry()->name() : QString();
    }

    // Describes the moment in a few words, always in the same order. "staged" disappears once the
    // staged file is merged and "lock screen" once the window leaves it; the other words appear
    // when their part has started.
    QString observedState() const
    {
        QStringList seen;
        if (QFileInfo::exists(stagedPath()))
            seen << QStringLiteral("staged");
        if (QVSession::sharedSession().isSessionRunning())
            seen << QStringLiteral("session");
        if (window()->isShowingLoginView())
            seen << QStringLiteral("lock screen");
        if (!document()->categories().isEmpty())
            seen << QStringLiteral("data");
        if (document()->syncController()->isObservingNotifications())
            seen << QStringLiteral("sync observing");
        if (document()->sharedAutoFillStore())
            seen << QStringLiteral("store");
        return seen.join(QLatin1Char(' '));
    }

    // Declared first, so it is built before the other members and destroyed after them.
    StartupFixture startup;
    RecordingServices services;
    DMTypePtr username;
    DMTypePtr website;
    QString currentAccount, savings, wiki, loose;
};

TEST_F(PostLoginTest, StepsRunInTheirOrderInAPanelUnlockThatLeavesTheWindowHidden)
{
    // Without this setting the first of the expected steps would be missing.
    UserDefaults::standardUserDefaults().setBool(true, QKPreferenceLockWithScreenKey);
    // Asks for the focus in the search field, to show that a panel unlock does not put it there in
    // a hidden window.
    UserDefaults::standardUserDefaults().setBool(true, QKPreferenceDefaultFocusToSearchKey);
    // Leaves a file to merge, so the recorded states show between which two steps the merge takes
    // place.
    stageWebsite(savings, QStringLiteral("https://bank.example"));
    setLastEntry(wiki);
    window()->window()->hide();
    // Adds the unlock notification to the same list, which gives it a place among the steps of the
    // services.
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        QKApplicationDidUnlockNotification, nullptr,
        [&](const Notification&) { services.note("did unlock"); });

    unlockInPanel();
    NotificationCenter::defaultCenter().removeObserver(observer);

    // Screen lock and auto-lock come first, while the staged file is still there. By the sync
    // setup it is merged and a session runs. The lock screen is gone before the notification, the
    // data is loaded before the old sync settings are checked, and the store exists before polling
    // starts.
    EXPECT_EQ(services.steps, (QStringList{
                                  "screen lock: staged lock screen",
                                  "auto-lock: staged lock screen",
                                  "sync setup: session lock screen",
                                  "did unlock: session",
                                  "old sync settings: session data sync observing",
                                  "polling: session data sync observing store",
                              }));
    EXPECT_TRUE(document()->loggedInFromFetchling());
    EXPECT_FALSE(startup.delegate->isLocked());
    EXPECT_FALSE(window()->window()->isVisible());
    EXPECT_FALSE(window()->searchField()->hasFocus());
    // The last entry is selected even though the window stays hidden.
    EXPECT_EQ(selectedName(), "Wiki");
}

TEST_F(PostLoginTest, ScreenLockIsObservedOnlyWhenChosen)
{
    UserDefaults::standardUserDefaults().setBool(false, QKPreferenceLockWithScreenKey);
    unlockInWindow();
    ASSERT_FALSE(services.steps.isEmpty());
    // With the setting off, the auto-lock moves up to be the first step.
    EXPECT_TRUE(services.steps.first().startsWith("auto-lock"));
}

TEST_F(PostLoginTest, StagedWebsitesAreMergedAtUnlockSkippingEntriesDeletedSinceStaging)
{
    stageWebsite(savings, QStringLiteral("https://bank.example"));
    stageWebsite(savings, QStringLiteral("https://www.bank.example/login"));
    stageWebsite(wiki, QStringLiteral("https://wiki.example"));
    asExtension([&](VeilDBManager& extension) {
        // The records work on the manager set here, so it points at the extension's connection for
        // the deletion. It is cleared before that connection closes.
        DataModel::setManager(&extension);
        DMEntry::entryWithKey(wiki)->destroy();
        DataModel::setManager(nullptr);
    });

    unlockInWindow();

    EXPECT_EQ(fieldValues(savings),
              (QStringList{"jo", "https://bank.example", "https://www.bank.example/login"}));
    EXPECT_EQ(DMEntry::entryWithKey(wiki), nullptr);
    // Merging must not add fields for an entry that is gone, as they would be left without an
    // owner.
    EXPECT_EQ(manager().getScalar("SELECT COUNT(*) FROM fields WHERE entry_id = ?;", {wiki}).toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(stagedPath()));

    // The merged addresses must reach the AutoFill store too, not just the vault.
    EXPECT_EQ(offeredWebsites(savings),
              (QStringList{"https://bank.example", "https://www.bank.example/login"}));
}

TEST_F(PostLoginTest, AStagedFileThatCannotBeReadIsKeptAndTheUnlockStillCompletes)
{
    {
        QFile staged(stagedPath());
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        // These bytes are not a database, so the merge cannot open the file.
        staged.write(QByteArray(4096, 'x'));
    }
    unlockInWindow();
    // The file stays, since its content has not been taken over.
    EXPECT_TRUE(QFileInfo::exists(stagedPath()));
    EXPECT_FALSE(document()->categories().isEmpty());
    ASSERT_FALSE(services.steps.isEmpty());
    // Polling is the last step of an unlock, so arriving there shows that the failed merge stopped
    // none of the steps after it.
    EXPECT_TRUE(services.steps.last().startsWith("polling"));
    EXPECT_FALSE(startup.delegate->isLocked());
}

TEST_F(PostLoginTest, TheLastSelectedEntryIsRestoredOrTheFirstRowWithEntriesIsSelected)
{
    struct Case {
        const char* name;
        QString guid;
        int row;
        const char* entry;
    };
    // Category rows follow in the order Archive, Banking, Work, so Banking is one after the first
    // and Work two. An entry without a category has no such row to go back to and ends up at
    // Banking like a deleted one.
    const QList<Case> cases{
        {"entry in a category", wiki, EditWindowController::kFirstCategoryRow + 2, "Wiki"},
        // Favorites, Recents, Journal, History and Archive show nothing: Banking is the first row.
        {"entry deleted", QStringLiteral("NO-SUCH-ENTRY"), EditWindowController::kFirstCategoryRow + 1,
         "Current account"},
        {"entry without category", loose, EditWindowController::kFirstCategoryRow + 1, "Current account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written while the vault is locked, so the next unlock is the first to read it.
        setLastEntry(c.guid);
        // Showing an entry in an earlier case touched it; Recents must start empty again.
        asExtension(
            [](VeilDBManager& vault) { vault.execute(QStringLiteral("DELETE FROM touch_history;")); });
        unlockInWindow();
        EXPECT_EQ(window()->selectedCategoryRow(), c.row);
        EXPECT_EQ(selectedName(), c.entry);
        // Back to the lock screen, where the next case has to begin.
        lock();
    }
}

TEST_F(PostLoginTest, AnEntryKeptForAfterLoginIsOpenedForEditingInsteadOfTheLastOne)
{
    setLastEntry(wiki);
    // Both a last entry and an entry to edit are set, so the test shows which of them wins.
    document()->setEditEntryAfterLogin(savings);
    unlockInWindow();
    // unlockInWindow() has drained the queue once. The second time covers work which that round
    // queued.
    drainMainQueue();

    EXPECT_EQ(selectedName(), "Savings");
    EXPECT_TRUE(document()->editEntryAfterLogin().isEmpty());
    EXPECT_TRUE(window()->isEditing());

    // Used once: the next unlock shows the last entry without edit mode.
    lock();
    unlockInWindow();
    drainMainQueue();
    EXPECT_FALSE(window()->isEditing());
}

TEST_F(PostLoginTest, EditingAnEntryThatNoLongerExistsEditsNothing)
{
    unlockInWindow();
    document()->editEntryWithGUID(QStringLiteral("NO-SUCH-ENTRY"));
    drainMainQueue();
    // A missing entry is passed over in silence, without an alert.
    EXPECT_TRUE(startup.alerts.shown().isEmpty());
}

TEST_F(PostLoginTest, AStagedFileWrittenWhileUnlockedIsMergedAndTheEntryViewReloads)
{
    setLastEntry(savings);
    unlockInWindow();
    ASSERT_EQ(selectedName(), "Savings");

    // The application is unlocked at this point, so it has to notice the new file by itself.
    stageWebsite(savings, QStringLiteral("https://bank.example"));

    // Reads the entry held by the view and not the database, so the address turns up only once the
    // view has reloaded.
    const auto shownValues = [&] {
        QStringList values;
        if (DMEntryPtr shown = window()->entryViewController()->entry())
            for (const DMFieldPtr& field : shown->fields())
                values << field->value();
        return values;
    };
    // The change is noticed and merged some time after the file was written, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return shownValues().contains("https://bank.example"); }));
    EXPECT_FALSE(QFileInfo::exists(stagedPath()));
    EXPECT_EQ(fieldValues(savings), (QStringList{"jo", "https://bank.example"}));
}

TEST_F(PostLoginTest, AStagedFileWrittenWhileLockedWaitsForTheNextUnlock)
{
    stageWebsite(savings, QStringLiteral("https://bank.example"));
    // Reports the change directly while the vault is locked. With the database closed there is
    // nothing to merge into, so the file must survive the call.
    document()->presentedSubitemDidChangeAtURL(QUrl::fromLocalFile(stagedPath()));
    EXPECT_TRUE(QFileInfo::exists(stagedPath()));

    unlockInWindow();
    EXPECT_FALSE(QFileInfo::exists(stagedPath()));
    EXPECT_EQ(fieldValues(savings), (QStringList{"jo", "https://bank.example"}));
}

TEST_F(PostLoginTest, TheAutoFillStoreFollowsFieldChangesAndOutsideChanges)
{
    unlockInWindow();
    ASSERT_NE(document()->sharedAutoFillStore(), nullptr);

    // Two separate objects for the same entry. The first loads its fields before the address is
    // added and so keeps the old state, which the notification needs beside the new one.
    DMEntryPtr before = DMEntry::entryWithKey(savings);
    before->loadAssociations();
    DMEntryPtr after = DMEntry::entryWithKey(savings);
    after->loadAssociations();
    after->addFieldObject(DMField::create(website, QStringLiteral("https://bank.example")));
    after->save();
    // Posted by hand with both states, in the way the store expects to hear of an edit.
    NotificationCenter::defaultCenter().post(QKEntryFieldsChangedNotification, nullptr,
                                             {{QKEntryFieldsChangedOldEntryKey, QVariant::fromValue(before)},
                                              {QKEntryFieldsChangedNewEntryKey, QVariant::fromValue(after)}});
    EXPECT_EQ(offeredWebsites(savings), QStringList{"https://bank.example"});

    // A change that bypassed the records (a sync pull) refills the store from the vault.
    manager().execute("UPDATE fields SET value = ? WHERE value = ?;",
                      {QStringLiteral("https://new-bank.example"), QStringLiteral("https://bank.example")});
    // Names no entry, so the store cannot update just one. The old address must also be gone from
    // what it offers.
    NotificationCenter::defaultCenter().post(QKDatabaseMutatedOutsideOfModelNotification);
    EXPECT_EQ(offeredWebsites(savings), QStringList{"https://new-bank.example"});
}

TEST_F(PostLoginTest, TheGettingStartedWindowIsOfferedOnceAndOnlyAfterPromptsThatShowedNothing)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, QKDisplayGettingStartedWindowOnLaunchKey);
    // Posts what the window reports at the end of a login, so the offer can be tested without
    // unlocking.
    const auto promptsComplete = [](bool promptShown) {
        NotificationCenter::defaultCenter().post(EWCPostLoginCompleteNotificationName, nullptr,
                                                 {{EWCPostLoginPromptShownKey, promptShown}});
    };

    // A prompt was shown, so the offer is put off and its flag stays set for a later login.
    promptsComplete(true);
    EXPECT_EQ(services.gettingStartedShown, 0);
    EXPECT_TRUE(defaults.boolForKey(QKDisplayGettingStartedWindowOnLaunchKey));

    // The first of the two shows the window and clears the flag. The second finds it cleared, so
    // the count stays at one.
    promptsComplete(false);
    promptsComplete(false);
    EXPECT_EQ(services.gettingStartedShown, 1);
    EXPECT_FALSE(defaults.boolForKey(QKDisplayGettingStartedWindowOnLaunchKey));
}

TEST_F(PostLoginTest, WithoutAGettingStartedWindowTheOneTimeOfferIsKept)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, QKDisplayGettingStartedWindowOnLaunchKey);
    // From here showFetchlingSetup() returns false, as when there is no window to show.
    services.hasGettingStartedWindow = false;
    NotificationCenter::defaultCenter().post(EWCPostLoginCompleteNotificationName, nullptr,
                                             {{EWCPostLoginPromptShownKey, false}});
    EXPECT_TRUE(defaults.boolForKey(QKDisplayGettingStartedWindowOnLaunchKey))
        << "nothing was shown, so a later build's window is still offered once";

    services.hasGettingStartedWindow = true;
    NotificationCenter::defaultCenter().post(EWCPostLoginCompleteNotificationName, nullptr,
                                             {{EWCPostLoginPromptShownKey, false}});
    EXPECT_EQ(services.gettingStartedShown, 1);
    EXPECT_FALSE(defaults.boolForKey(QKDisplayGettingStartedWindowOnLaunchKey));
}

TEST_F(PostLoginTest, AWindowLoginEndsWithItsPromptsAndThenTheGettingStartedWindow)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, QKDisplayGettingStartedWindowOnLaunchKey);
    QStringList usedTokens;
    // The second callback receives the token when the link is used, and the test collects it
    // there.
    startup.delegate->setCloudSignIn(
        {[] { return true; }, [&](const QString& token) { usedTokens.append(token); }});

    // A sign-in link held while locked is the login's one offer: no getting-started window.
    lock();
    // Handed over while the vault is locked, so it is held until the login.
    startup.delegate->setMagicLinkToken(QStringLiteral("held-token"));
    unlockInWindow();
    EXPECT_EQ(usedTokens, QStringList{"held-token"});
    // The link took this login's place for an offer. The flag therefore stays set, and the next
    // login below shows the window.
    EXPECT_EQ(services.gettingStartedShown, 0);

    lock();
    unlockInWindow();
    EXPECT_EQ(services.gettingStartedShown, 1) << "nothing offered: the window follows the prompts";
}

TEST_F(PostLoginTest, AHotKeyPressWhileThePanelIsUpDoesNotShowItAgain)
{
    QKHotKeyPanelController* panel = document()->hotKeyPanelController();
    int shown = 0;
    // Counts the events that show the window, since looking at visibility alone could not tell one
    // showing from two.
    ShowCounter counter(shown);
    panel->window()->installEventFilter(&counter);
    document()->launchHotKeyPanelController();
    // Shown from the event loop, once the press has been handled.
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isVisible(); }));
    EXPECT_TRUE(panel->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    document()->launchHotKeyPanelController();
    // The first showing came from the event loop, so a second one would too. Without this pause
    // the count could be read too early.
    settle();
    EXPECT_EQ(shown, 1) << "shown again while up";

    // Once the panel stopped being the key window (it hides then) a press shows it again.
    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent directly and so handled before the call returns, which is why the next line needs no
    // wait.
    QCoreApplication::sendEvent(panel->window(), &deactivate);
    EXPECT_FALSE(panel->window()->isVisible());
    document()->launchHotKeyPanelController();
    EXPECT_TRUE(waitUntil([&] { return panel->window()->isVisible(); }));
    // One for each press that found the panel hidden. The press in between added none.
    EXPECT_EQ(shown, 2);
}

TEST_F(PostLoginTest, FirstRunSetupCompletionUnlocksLoadsStartsAutoLockAndSyncObserving)
{
    // SetUp() left the vault locked, while first-run setup ends with an open database. It stays
    // open for both rounds.
    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
    for (const bool lockWithScreen : {false, true}) {
        SCOPED_TRACE(lockWithScreen ? "locking with the screen" : "auto-lock only");
        UserDefaults::standardUserDefaults().setBool(lockWithScreen, QKPreferenceLockWithScreenKey);
        // Starts each round with an empty list, so the steps of the first are not counted in the
        // second.
        services.steps.clear();
        // Locked again so that the check below shows what this round's setupComplete() does.
        startup.delegate->setIsLocked(true);
        document()->setupComplete();
        EXPECT_FALSE(startup.delegate->isLocked());
        EXPECT_FALSE(document()->categories().isEmpty());
        EXPECT_TRUE(document()->syncController()->isObservingNotifications());
        // A new vault is guarded by the auto-lock from its first session on, as after an unlock.
        QStringList kinds;
        // Keeps the part before the colon, so "auto-lock: session" becomes "auto-lock". The state
        // after it is not compared in this test.
        for (const QString& step : services.steps)
            kinds << step.section(u':', 0, 0);
        // The screen lock step depends on the setting. The auto-lock and the sync setup must come
        // in both rounds, in this order.
        const QStringList expected = lockWithScreen ? QStringList{"screen lock", "auto-lock", "sync setup"}
                                                    : QStringList{"auto-lock", "sync setup"};
        EXPECT_EQ(kinds, expected);
    }
}

} // namespace
} // namespace rr::test

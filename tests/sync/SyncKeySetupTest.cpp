// The sync-key windows over a real vault: storing a collected key (and refusing another one
// until the user overwrites it), the set-up flow's pages, scanning the two codes through a frame
// source fed with generated pictures, and the codes the "Add a Device" window shows.
#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/ui/Alert.h"
#include "sync/QKBackupSyncKeyLandingViewController.h"
#include "sync/QKSyncKeyQRPages.h"
#include "sync/QKSyncKeySetupWindowController.h"
#include "sync/QKSyncKeyStore.h"
#include "tests/sync/SyncFixture.h"
#include "uikit/QKAnimatedCheckMarkView.h"
#include "uikit/QKQRGenerator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace rr;
using namespace rr::test;

namespace {

// Gives 32 bytes that all hold the same letter, so a test can tell two keys apart by their letter
// alone: keyOf('a') never equals keyOf('b').
SecureBytes keyOf(char fill)
{
    const QByteArray bytes(32, fill);
    return SecureBytes(bytes.constData(), std::size_t(bytes.size()));
}

// The other device's key, as its "Add a Device" window encrypts it: the two halves.
QStringList otherDeviceHalves(const char* password, char keyFill)
{
    QVSessionSyncKeyCryptInfo other;
    other.setKey(SecureString::fromUtf8(password));
    other.setDecryptedSyncKeyData(keyOf(keyFill));
    // The password and the key must both be set before encrypt(), and the strings are read after
    // it. A failure is reported with EXPECT because ASSERT can't be used in a function that
    // returns a value.
    EXPECT_TRUE(other.encrypt());
    return other.qrURLStrings();
}

// A table name can't be a bound SQL parameter, so it is pasted into the statement. Pass fixed
// names here, as the tests do.
int count(VeilDBManager& db, const char* table)
{
    return db.getScalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
}

TEST(SyncKeyStoringTest, AnotherKeyIsRefusedUntilTheOldOneWithItsSyncRecordIsDeleted)
{
    SyncVault vault(keyOf('a'));
    // One saved remote and one recorded entry give the vault a row in sync_remotes and one in
    // sync_changesets. The later counts use these rows to show which calls leave the sync record
    // alone and which one clears it.
    QVSyncRemote remote;
    remote.identifier = QStringLiteral("folder:/elsewhere");
    remote.generation = QByteArrayLiteral("generation");
    vault.engine.saveRemote(remote);
    vault.addEntry(QStringLiteral("Mail"));
    ASSERT_GT(vault.engine.recordLocalChanges(), 0);
    ASSERT_EQ(count(vault.db(), "sync_changesets"), 1);

    Error error;
    EXPECT_TRUE(QVSessionSyncKeyHelper::setSyncKeyUsingScanResult(
        vault.db(), LCSyncKeyScanResult::withSyncKeyData(keyOf('a')), &error))
        << "the same key again is no conflict";
    EXPECT_EQ(count(vault.db(), "sync_remotes"), 1);

    EXPECT_FALSE(QVSessionSyncKeyHelper::setSyncKeyUsingScanResult(
        vault.db(), LCSyncKeyScanResult::withSyncKeyData(keyOf('b')), &error));
    EXPECT_EQ(error.domain(), QVSessionSyncKeyHelper::kOnBoardErrorDomain);
    EXPECT_EQ(error.code(), QVSessionSyncKeyHelper::OnBoardErrorDifferentKeyExists);
    EXPECT_TRUE(vault.engine.syncKey().equals(keyOf('a'))) << "a refusal changes nothing";
    EXPECT_EQ(count(vault.db(), "sync_remotes"), 1);

    // Key 'a' is still stored here, yet five bytes are answered with OnBoardErrorFailed and not
    // with the conflict code. A caller can therefore offer to overwrite on
    // OnBoardErrorDifferentKeyExists without offering it for malformed data.
    EXPECT_FALSE(QVSessionSyncKeyHelper::setSyncKeyUsingScanResult(
        vault.db(), LCSyncKeyScanResult::withSyncKeyData(SecureBytes("short", 5)), &error));
    EXPECT_EQ(error.code(), QVSessionSyncKeyHelper::OnBoardErrorFailed);

    vault.engine.deleteSyncKeyChangesetRemotesAndChangesetDb();
    EXPECT_FALSE(vault.engine.hasSyncKey());
    EXPECT_EQ(count(vault.db(), "sync_remotes"), 0);
    EXPECT_EQ(count(vault.db(), "sync_changesets"), 0);
    EXPECT_EQ(count(vault.db(), "entries"), 1) << "the records themselves stay";
    // Read once the change-sets are gone and before the new key is stored, so the next recorded
    // number is compared with what the engine still remembers without them.
    const qint64 lastCSN = vault.engine.lastLocalCSN();

    EXPECT_TRUE(QVSessionSyncKeyHelper::setSyncKeyUsingScanResult(
        vault.db(), LCSyncKeyScanResult::withSyncKeyData(keyOf('b')), &error));
    EXPECT_TRUE(vault.engine.syncKey().equals(keyOf('b')));
    vault.addEntry(QStringLiteral("Bank"));
    EXPECT_GT(vault.engine.recordLocalChanges(), lastCSN) << "change-set numbers never go back";
}

// The delegate the application would be: counts the window's reports.
struct Delegate : QKOnBoardThisDeviceWindowDelegate {
    // Keeps the flag of each report in order: the list's size tells how often the window reported,
    // and its value tells whether the sync-after choice was passed through.
    void completedOnBoardingThisDeviceAndSyncAfter(bool syncAfter) override { completed << syncAfter; }
    void collectedSyncKeyScanResult(const LCSyncKeyScanResult& result) override { collected << result; }
    QList<bool> completed;
    QList<LCSyncKeyScanResult> collected;
};

class SyncKeySetupFlowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The animation switch is static and so outlives this fixture. TearDown has to turn it on
        // again.
        QKNavigationCoordinatorViewController::setAnimationsEnabled(false);
        // The sync state is shared by the whole process and may carry a value from an earlier
        // test. Starting from false makes a later true the work of the flow under test.
        RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(false);
        auto context = std::make_shared<QKSyncKeySetupContext>();
        context->store = &store;
        // The source is handed over to the caller, and the fixture keeps just a raw pointer for
        // feeding pictures. That pointer is null until the flow asks for its sources, and is valid
        // only as long as the new owner keeps the source.
        context->frameSources = [this] {
            auto source = std::make_unique<QKQRImageFrameSource>(QStringLiteral("Picture Camera"));
            camera = source.get();
            return source;
        };
        controller = std::make_unique<QKOnBoardThisDeviceWindowController>(context);
        controller->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The controller was given pointers to the store and the delegate, and its source factory
        // captures the fixture, so it is destroyed while all of these still exist.
        controller.reset();
        QKNavigationCoordinatorViewController::setAnimationsEnabled(true);
    }

    void show()
    {
        controller->window()->resize(600, 480);
        controller->showWindow();
        // A failed ASSERT leaves show() alone; the calling test goes on with its next line.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }
    // Asks for the current coordinator at each call, so the same helper works before and after the
    // window moves from the set-up pages to the import pages.
    QString shownTitle() { return controller->currentCoordinator()->titleLabel()->text(); }
    QKNavigationContentViewController* topPage()
    {
        return controller->currentCoordinator()->topViewController();
    }
    QKOnBoardThisDeviceLandingViewController* landing()
    {
        return controller->onBoardCoordinator()->landingPage();
    }
    // Null as long as the current coordinator is not the import one. Tests use this to see that
    // the import flow has been entered, and check it before going on to its pages.
    QKRescueCodeLandingViewController* importLanding()
    {
        auto* import =
            qobject_cast<QKRescueCodeNavigationCoordinatorViewController*>(controller->currentCoordinator());
        return import ? import->landingPage() : nullptr;
    }

    // Finds an alert among the application's top-level widgets, so the controller needn't expose
    // it. Hidden ones are passed over, so an alert that was dismissed but not yet destroyed is not
    // taken for a new one.
    static Alert* shownAlert()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<Alert*>(widget); alert && alert->isVisible())
                return alert;
        return nullptr;
    }
    // Waits for an alert, then clicks the button with this exact text. It returns straight after
    // the click, because the alert and its buttons may not outlive it. The result is false if no
    // alert came or no button matched.
    static bool press(const QString& title)
    {
        if (!waitUntil([] { return shownAlert() != nullptr; }))
            return false;
        for (QPushButton* button : shownAlert()->buttons())
            if (button->text() == title) {
                button->click();
                return true;
            }
        return false;
    }
    // Frames are examined at most every 0.2 s: the picture is shown until the page reacts.
    bool showToCamera(const QImage& picture, const std::function<bool()>& until)
    {
        // Feeding every 50 ms offers about four frames in each 0.2 s interval, so a skipped frame
        // is soon followed by another. The wait also runs the event loop, which lets the page
        // react before the condition is tested. The camera must exist already, so open the scan
        // page first.
        return waitUntil([&] {
            camera->feed(picture);
            QTest::qWait(50);
            return until();
        });
    }

    // The order of these members matters: the store is built from the vault's database, so the
    // vault is declared first and destroyed after it.
    SyncVault vault{keyOf('a')};
    QKVaultSyncKeyStore store{vault.db()};
    Delegate delegate;
    QKQRImageFrameSource* camera = nullptr;
    std::unique_ptr<QKOnBoardThisDeviceWindowController> controller;
};

TEST_F(SyncKeySetupFlowTest, ANewKeyMeetingAnotherAsksAndOverwritesOnlyWhenTold)
{
    show();
    EXPECT_EQ(shownTitle(), QStringLiteral("Setup Your Sync Key"));
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Setup Your Sync Key"));
    EXPECT_FALSE(controller->currentCoordinator()->backButton()->isVisible());

    // The call returns while the question is still open, so the test can look at the alert's
    // buttons and answer it afterwards.
    landing()->newSyncKey();
    ASSERT_TRUE(waitUntil([] { return shownAlert() != nullptr; }));
    QStringList titles;
    for (QPushButton* button : shownAlert()->buttons())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Overwrite")}));
    ASSERT_TRUE(press(QStringLiteral("Cancel")));
    EXPECT_TRUE(vault.engine.syncKey().equals(keyOf('a')));
    EXPECT_FALSE(landing()->successGeneratedView()->isVisible());
    EXPECT_TRUE(landing()->newSyncKeyButton()->isVisible());
    EXPECT_TRUE(landing()->newSyncKeyButton()->isEnabled()) << "the page is ready for another try";

    landing()->newSyncKey();
    ASSERT_TRUE(press(QStringLiteral("Overwrite")));
    ASSERT_TRUE(waitUntil([&] { return landing()->successGeneratedView()->isVisible(); }));
    EXPECT_TRUE(vault.engine.hasSyncKey());
    // The new key's bytes can't be predicted, so the check is that a key exists and is no longer
    // 'a'.
    EXPECT_FALSE(vault.engine.syncKey().equals(keyOf('a')));
    EXPECT_TRUE(RurureruSyncState::sharedState().syncConfiguration().hasSyncKey());
    EXPECT_FALSE(landing()->newSyncKeyButton()->isVisible());

    // A new key is offered a backup first; putting it off goes on to the end.
    landing()->nextButton()->click();
    // Read directly after the click, without waiting, since page changes are not animated here.
    EXPECT_EQ(shownTitle(), QStringLiteral("Backup Your Sync Key"));
    auto* backup = qobject_cast<QKBackupSyncKeyLandingViewController*>(topPage());
    ASSERT_TRUE(backup);
    backup->notNowButton()->click();
    EXPECT_EQ(shownTitle(), QStringLiteral("Sync Key Setup Complete"));
    EXPECT_TRUE(QKCompletedSyncKeyOnBoardingLandingViewController::helpURLKeyForLinkTag(3).isEmpty());
    auto* completed = static_cast<QKCompletedSyncKeyOnBoardingLandingViewController*>(topPage());
    completed->doneButton()->click();
    EXPECT_FALSE(controller->window()->isVisible());
    // No events are processed between the click and this check, so the delayed report can't have
    // arrived yet. A wait added in between would break it.
    EXPECT_TRUE(delegate.completed.isEmpty()) << "the report comes 250 ms later";
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    // This test never asks for a sync afterwards, so the report carries false.
    EXPECT_FALSE(delegate.completed.constFirst());
}

TEST_F(SyncKeySetupFlowTest, TwoCodesScannedInEitherOrderAndTheirPasswordStoreTheKey)
{
    // The fixture's vault starts with key 'a'. Without this deletion the imported key 'k' would
    // meet it and be refused as a different key.
    vault.engine.deleteSyncKeyChangesetRemotesAndChangesetDb();
    const QStringList halves = otherDeviceHalves("other device password", 'k');
    ASSERT_EQ(halves.size(), 2);
    const QImage first = QKQRGenerator::createQRImageForString(halves.constFirst(), QSizeF(300, 300));
    const QImage second = QKQRGenerator::createQRImageForString(halves.constLast(), QSizeF(300, 300));

    // Set before the flow starts and expected back at the very end, in the delegate's report.
    controller->setShouldSyncAfter(true);
    show();
    landing()->haveSyncKeyButton()->click();
    ASSERT_NE(importLanding(), nullptr);
    EXPECT_EQ(shownTitle(), QStringLiteral("Import Sync Key"));
    EXPECT_TRUE(controller->currentCoordinator()->backButton()->isVisible());
    importLanding()->scanSyncKeyButton()->click();
    QKQRScanViewController* scan = importLanding()->scanPage();
    EXPECT_EQ(topPage(), scan);
    // The source factory has run by now, which is what fills in this pointer.
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->isRunning());
    EXPECT_TRUE(scan->noCamerasView()->isHidden());

    // The second half goes first, to show that the page keeps it and asks for the missing one by
    // number.
    ASSERT_TRUE(showToCamera(second, [&] { return scan->hintLabel()->isVisible(); }));
    EXPECT_EQ(scan->hintLabel()->text(), QStringLiteral("QR Code 2 scanned, please scan QR Code 1"));
    ASSERT_TRUE(showToCamera(first, [&] { return topPage() != scan; }));
    QKQRScanPasswordViewController* password = importLanding()->passwordPage();
    EXPECT_EQ(topPage(), password);
    EXPECT_FALSE(camera->isRunning()) << "a complete key stops the camera";
    // The two halves have been merged into one string of kind "qr"; a single half is of kind "q",
    // as the "Add a Device" test shows.
    EXPECT_EQ(QVSessionSyncKeyCryptInfo::transferKind(password->capturedQRCodeString()),
              QStringLiteral("qr"));

    // An empty password never starts; a wrong one leaves the page ready for another try.
    password->submitPassword();
    EXPECT_FALSE(password->isDecrypting());
    EXPECT_EQ(password->passwordErrorLabel()->text(), QStringLiteral("Invalid Password"));
    QTest::keyClicks(password->activeTextField(), QStringLiteral("wrong password"));
    password->submitPassword();
    // Decryption goes on after submitPassword() has returned, so the test polls for its end, with
    // a long limit of 30 s.
    ASSERT_TRUE(waitUntil([&] { return !password->isDecrypting(); }, 30000));
    EXPECT_TRUE(password->passwordErrorLabel()->isVisible());
    // A wrong password gets a different message from an empty one, so the label shows that
    // decryption was really tried.
    EXPECT_NE(password->passwordErrorLabel()->text(), QStringLiteral("Invalid Password"));
    EXPECT_FALSE(vault.engine.hasSyncKey());
    EXPECT_EQ(topPage(), password);

    // Unmasked, the typed text goes along.
    password->activeTextField()->clear();
    QTest::keyClicks(password->activeTextField(), QStringLiteral("other device"));
    password->maskingButton()->click();
    EXPECT_EQ(password->activeTextField()->echoMode(), QLineEdit::Normal);
    // The field is asked for again after the masking change instead of being kept in a variable.
    // The two typed parts make up "other device password", which opens the key only if the first
    // part survived the change.
    QTest::keyClicks(password->activeTextField(), QStringLiteral(" password"));
    password->submitPassword();
    ASSERT_TRUE(waitUntil([&] { return topPage() == importLanding()->capturedPage(); }, 30000));
    EXPECT_TRUE(vault.engine.syncKey().equals(keyOf('k')));
    EXPECT_EQ(shownTitle(), QStringLiteral("Sync Key Captured"));
    EXPECT_EQ(importLanding()->capturedPage()->nextButton()->text(), QStringLiteral("Done"));
    // In the set-up mode the key goes into the vault, and the delegate hears just of the
    // completion.
    EXPECT_TRUE(delegate.collected.isEmpty());

    importLanding()->capturedPage()->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_TRUE(delegate.completed.constFirst());
}

TEST_F(SyncKeySetupFlowTest, InScanningModeAWholeCodeGoesToTheDelegateAndNothingIsStored)
{
    // With the vault emptied of its key, hasSyncKey() being false at the end proves that the scan
    // stored nothing.
    vault.engine.deleteSyncKeyChangesetRemotesAndChangesetDb();
    const QStringList halves = otherDeviceHalves("pw", 'w');
    ASSERT_EQ(halves.size(), 2);
    const std::optional<QString> joined =
        QVSessionSyncKeyCryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(halves);
    ASSERT_TRUE(joined);
    // One picture with both codes completes the key from that frame.
    QImage both(700, 340, QImage::Format_Grayscale8);
    // The white ground gives both codes a light margin. At 300 points wide they cover x from 10 to
    // 310 and from 380 to 680, which leaves 70 between them. The second half is drawn on the left,
    // so position doesn't match code order.
    both.fill(255);
    {
        // The block ends the painter before the picture is used as a frame.
        QPainter painter(&both);
        painter.drawImage(10, 20,
                          QKQRGenerator::createQRImageForString(halves.constLast(), QSizeF(300, 300)));
        painter.drawImage(380, 20,
                          QKQRGenerator::createQRImageForString(halves.constFirst(), QSizeF(300, 300)));
    }

    controller->setWindowDisplayMode(QKOnBoardThisDeviceWindowController::DisplayScanning);
    show();
    // In this mode the window reaches the scan page without a click. importLanding() is tested
    // first because it may still be null while waiting.
    ASSERT_TRUE(waitUntil([&] { return importLanding() && topPage() == importLanding()->scanPage(); }));
    EXPECT_TRUE(controller->currentCoordinator()->cancelButton()->isVisible());
    ASSERT_TRUE(showToCamera(both, [&] { return topPage() != importLanding()->scanPage(); }));
    // The merged string equals the one built from the halves in their proper order, although the
    // picture shows them swapped.
    EXPECT_EQ(importLanding()->passwordPage()->capturedQRCodeString(), *joined);
    QTest::keyClicks(importLanding()->passwordPage()->activeTextField(), QStringLiteral("pw"));
    importLanding()->passwordPage()->submitPassword();
    ASSERT_TRUE(waitUntil([&] { return delegate.collected.size() == 1; }, 30000));
    EXPECT_TRUE(delegate.collected.constFirst().syncKey.equals(keyOf('w')));
    EXPECT_FALSE(vault.engine.hasSyncKey());
    EXPECT_NE(topPage(), importLanding()->capturedPage());
}

TEST(AddDeviceWindowTest, TheTwoCodesOpenWithTheMasterPasswordToThisVaultsKey)
{
    QKNavigationCoordinatorViewController::setAnimationsEnabled(false);
    SyncVault vault(keyOf('d'));
    QKVaultSyncKeyStore store(vault.db());
    auto context = std::make_shared<QKSyncKeySetupContext>();
    // Only the store is supplied: this window shows codes and gets no frame source.
    context->store = &store;
    QKOnBoardAnotherDeviceWindowController controller(context);
    controller.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    QKOnBoardAnotherDeviceLandingViewController* page = controller.coordinator()->landingPage();
    EXPECT_EQ(controller.coordinator()->titleLabel()->text(),
              QStringLiteral("Scan these QR codes with Rurureru"));
    // Both conditions are needed: the codes have to be on view, and the encryption behind them has
    // to be finished, before their pictures can be read.
    ASSERT_TRUE(
        waitUntil([&] { return page->firstQrCodeImageView()->isVisible() && !page->isEncrypting(); }, 30000));

    QStringList read;
    // Reads the codes back from the displayed pictures, not from the strings behind them, so this
    // also proves that they can be scanned.
    for (QLabel* view : {page->firstQrCodeImageView(), page->secondQrCodeImageView()})
        read << QKQRReader::readQRCodes(view->pixmap().toImage());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(QVSessionSyncKeyCryptInfo::transferKind(read.at(0)), QStringLiteral("q"));
    const std::optional<QString> joined =
        QVSessionSyncKeyCryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(read);
    ASSERT_TRUE(joined);
    QVSessionSyncKeyCryptInfo info = QVSessionSyncKeyCryptInfo::inputInfoFromURLString(*joined);
    // No password was typed in this window; the vault's own one opens the codes on the other
    // device.
    info.setKey(vault.vault.password);
    ASSERT_TRUE(info.decrypt());
    EXPECT_TRUE(info.decryptedSyncKeyData().equals(keyOf('d')));

    // Shown again, the codes come from a new encryption.
    controller.close();
    controller.showWindow();
    ASSERT_TRUE(
        waitUntil([&] { return page->firstQrCodeImageView()->isVisible() && !page->isEncrypting(); }, 30000));
    // The vault's key and password haven't changed, so a different string shows that the old codes
    // were not reused.
    EXPECT_NE(QKQRReader::readQRCodes(page->firstQrCodeImageView()->pixmap().toImage()).value(0), read.at(0));
    page->doneButton()->click();
    EXPECT_FALSE(controller.window()->isVisible());
}

} // namespace

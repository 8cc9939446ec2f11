#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/ApplicationLockControl.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace rr::test {

// Plays the vault document: owns the database manager (low key-derivation cost), installs the
// schema as the document does, and counts what the window tells it.
class FakeVaultDocument : public LoginDelegate, public VeilDBManagerDelegate {
  public:
    static constexpr std::uint32_t kIterations = 1000;
    static const char* const kPassword;

    FakeVaultDocument();
    ~FakeVaultDocument() override;

    // A vault with one category of two entries, closed again.
    void createVault();
    QString databasePath() const { return manager.databasePath(); }

    void loginComplete(EditWindowController* controller) override;
    void setupComplete() override { ++setupCompletions; }
    VeilDBManager& veilDBManager() override { return manager; }
    void setIsLocked(bool locked) override { isLocked = locked; }
    // As the document does: its data again, then the window's.
    void loadData() override
    {
        if (window)
            window->reloadData();
    }
    // The master password asked again: answered at once, as the test says.
    void challengeAuthorization(QWidget*, const QString&, std::function<void(bool)> completion) override
    {
        ++authorizationChallenges;
        completion(provesAuthorization);
    }

    void didOpenDatabase(VeilDBManager& opened) override;
    void didCreateDatabase(VeilDBManager& created) override;

    TemporaryHome home;
    VeilDBManager manager;
    int loginCompletions = 0;
    int setupCompletions = 0;
    bool isLocked = false;
    bool unlockedAtLoginComplete = false;
    EditWindowController* window = nullptr; // the window that logged in
    int authorizationChallenges = 0;
    bool provesAuthorization = true;
};

// The application's auto-lock timer and lock flag, played by a test.
struct FakeLockControl : ApplicationLockControl {
    void pauseAutolockTimer() override { ++timerStops; }
    void resumeAutolockTimer() override { ++timerStarts; }
    bool isApplicationLocked() const override { return locked; }

    int timerStarts = 0;
    int timerStops = 0;
    bool locked = false;
};

// The main window of a fake document, loaded and shown offscreen.
struct MainWindowUnderTest {
    MainWindowUnderTest();
    ~MainWindowUnderTest();
    // Types the password, presses Login and waits for the answer.
    void loginWith(const QString& password);

    FakeVaultDocument document;
    std::unique_ptr<EditWindowController> controller;
};

} // namespace rr::test

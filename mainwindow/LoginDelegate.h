#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

namespace rr {

class EditWindowController;
class VeilDBManager;
class ViewController;

// What the main window asks of the vault document that owns it. The document implements it
// and is set as the window's loginDelegate when it makes its window controllers.
class LoginDelegate {
  public:
    virtual ~LoginDelegate() = default;

    // The vault was unlocked in this window; the document runs its post-login sequence.
    virtual void loginComplete(EditWindowController* controller) = 0;
    // After an interactive login in this window (never in a hot-key launch): the one-per-login
    // prompts, then what arrived while the vault was locked.
    virtual void postLoginInteractiveUpgrades(EditWindowController* controller) { (void)controller; }
    // After every login: files older versions left behind are removed, off the main thread.
    virtual void deleteRollbackDatabaseInOldLocationIfPresent() {}
    // First-run setup finished and the new vault is open.
    virtual void setupComplete() = 0;

    // The vault's database manager (the shared one in the application).
    virtual VeilDBManager& veilDBManager() = 0;

    // YES when the vault was unlocked in the hot-key panel rather than in this window.
    virtual bool loggedInFromFetchling() const { return false; }
    virtual void setLoggedInFromFetchling(bool loggedIn) { (void)loggedIn; }
    virtual void setDriveAccountName(const QString& name) { (void)name; }

    // The application's lock flag (the application delegate's isLocked), which the window
    // sets each time it shows the lock screen or the content.
    virtual void setIsLocked(bool locked) { (void)locked; }
    // This launch came from the helper agent's hot key: no interactive prompts after login.
    virtual bool applicationLaunchedAgent() const { return false; }

    // First-run setup's screens, which belong to the application core: a controller whose view
    // the window shows over its login view, calling setupFinished once the new vault is open.
    virtual ViewController* makeSetupViewController(QObject* parent, std::function<void()> setupFinished)
    {
        (void)parent;
        (void)setupFinished;
        return nullptr;
    }

    // The main window is closing: lock the vault and close the document.
    virtual void lockAndClose() {}

    // --- the application's answers for the main window's commands ---
    // The application delegate's lock flag, which may be set before the window shows the lock screen.
    virtual bool isApplicationLocked() const { return false; }
    // A sync, overwrite, restore or merge runs.
    virtual bool syncInProgress() const { return false; }
    // Whether the application lets the command run while a sync runs or the session blocks
    // database work; none of the main window's commands may by default.
    virtual bool isValidActionDuringSync(const QString& command) const
    {
        (void)command;
        return false;
    }
    // The Lock command: the application's lock sequence.
    virtual void lockApplication() {}
    // --- what imports and exports ask of the document ---
    // The master password asked again on the window (the authorization challenge); completion
    // answers whether it was proved. Without a document nothing is proved.
    virtual void challengeAuthorization(QWidget* window, const QString& prompt,
                                        std::function<void(bool proved)> completion)
    {
        (void)window;
        (void)prompt;
        completion(false);
    }
    // Reads the document's data again (labels, categories) and reloads the window.
    virtual void loadData() {}
    // The end-session polling pauses while an import or export works on the vault.
    virtual void stopEndSessionPolling() {}
    virtual void startEndSessionPolling() {}
    // --- what the main window's lists read of the document ---
    // The categories the document loaded, sorted by name; by default read from the vault.
    virtual QList<DMCategoryPtr> loadedCategories() const;
    // Loads the labels again (the document's loadTypes).
    virtual void reloadTypes() {}
    // The key of the record shown last; by default read from the vault's preferences.
    virtual QString lastEntryGUID();
    // Selects the record with that key and its category in the main window (or the first row
    // with records when it is gone).
    virtual void selectEntryWithGUID(const QString& guid) { (void)guid; }
};

} // namespace rr

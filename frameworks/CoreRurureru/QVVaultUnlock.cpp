/*
 * Reads the master password from the keyring and opens the vault with it off the calling thread.
 */
#include "frameworks/CoreRurureru/QVVaultUnlock.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"

#include <QPointer>
#include <memory>

namespace rr {

QVVaultUnlock::FingerprintAnswer QVVaultUnlock::passwordFromFingerprint(const QString& prompt)
{
    FingerprintAnswer answer;
    Error error;
    auto item = QVKeychainItem::initWithAccountName(QKTouchIDKeychainAccountName, prompt, &error);
    if (!item) {
        answer.itemError = error;
        answer.status = QVKeychainItem::statusParameterError;
        return answer;
    }
    // Any status but success clears the password, so callers find text there only together with
    // success.
    answer.status = item->lookupPassword(answer.password);
    if (answer.status != QVKeychainItem::statusSuccess)
        answer.password.clear();
    return answer;
}

void QVVaultUnlock::openVault(VeilDBManager& manager, SecureString password, QObject* context,
                              std::function<void(bool opened, const Error& error)> done)
{
    QPointer<QObject> guard(context);
    // Copies of the queued task share this one password, so the clear after the attempt reaches it
    // from whichever copy runs.
    auto secret = std::make_shared<SecureString>(std::move(password));
    // Captured as a plain pointer, so the manager must outlive the queued task.
    VeilDBManager* target = &manager;
    manager.inQueueAsync([target, secret, guard, done = std::move(done)] {
        Error error;
        const bool opened = target->openRurureruDatabaseWithPassword(*secret, &error);
        secret->clear();
        Dispatch::main([guard, done, opened, error] {
            // Tested on the main thread just before the call; a null context also means done is
            // not called.
            if (guard)
                done(opened, error);
        });
    });
}

} // namespace rr

/*
 * Joins a web service's sign-in to the file sync run. completeSignIn() trades the redirect for
 * tokens on a background queue, and ensureAccount() then takes the account from the OAuth client
 * or fetches it and stores it there; loadAccountInfo() and startOperation() use the same step.
 * Subclasses supply the service through oauth(), cloudStore() and fetchAccount(). The URL opener
 * is shared by the whole process and guarded by a mutex.
 */
#include "frameworks/CoreRurureru/transports/QVSignedInSyncManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Workspace.h"

#include <mutex>

namespace rr {

namespace {
std::mutex s_openerMutex;
QVSignedInSyncManager::URLOpener& opener()
{
    static QVSignedInSyncManager::URLOpener value;
    return value;
}
} // namespace

void QVSignedInSyncManager::setURLOpener(URLOpener value)
{
    std::lock_guard lock(s_openerMutex);
    opener() = std::move(value);
}

bool QVSignedInSyncManager::openURL(const QUrl& url)
{
    // The opener is copied under the lock and called after its release, so a slow opener holds up
    // nobody and one that calls setURLOpener() does not deadlock.
    URLOpener open;
    {
        std::lock_guard lock(s_openerMutex);
        open = opener();
    }
    return open ? open(url) : Workspace::openURL(url);
}

std::optional<QVOAuthClient::Account> QVSignedInSyncManager::ensureAccount(std::stop_token cancel,
                                                                           Error* error)
{
    std::optional<QVOAuthClient::Account> account = oauth().account();
    // An account that lacks its identifier or its name counts as unknown and is fetched again.
    if (account && !account->identifier.isEmpty() && !account->name.isEmpty())
        return account;
    account = fetchAccount(cancel, error);
    if (account)
        oauth().setAccount(*account);
    return account;
}

void QVSignedInSyncManager::loadAccountInfo(SignInCompletion completion)
{
    Dispatch::global(Priority::Default, [this, completion = std::move(completion)] {
        Error error;
        // Without an authorization nothing is fetched: the completion gets an empty name and an
        // Error nobody has filled in.
        const std::optional<QVOAuthClient::Account> account =
            oauth().isAuthorized() ? ensureAccount({}, &error) : std::nullopt;
        if (completion)
            completion(account ? account->name : QString(), error);
    });
}

void QVSignedInSyncManager::completeSignIn(const QUrl& redirect, SignInCompletion completion)
{
    Dispatch::global(Priority::High, [this, redirect, completion = std::move(completion)] {
        Error error;
        std::optional<QVOAuthClient::Account> account;
        if (oauth().completeAuthorization(redirect, {}, &error)) {
            // The token of an earlier account names nobody now.
            oauth().setAccount({});
            account = ensureAccount({}, &error);
            // Without an account the sign-in counts as failed, so the client is unlinked instead
            // of being left authorized for nobody.
            if (!account)
                oauth().unlink();
        }
        if (completion)
            completion(account ? account->name : QString(), error);
    });
}

void QVSignedInSyncManager::startOperation()
{
    // A refusal remembered from an earlier run would make bailWithError() treat this run's errors
    // as a refused sign-in.
    cloudStore().resetRefusedSignIn();
    // The remote's key names the account: learnt before the run reads its bookkeeping.
    if (oauth().isAuthorized())
        ensureAccount({}, nullptr);
    QVFileStoreSyncManager::startOperation();
}

void QVSignedInSyncManager::bailWithError(const Error& error)
{
    QVFileStoreSyncManager::bailWithError(cloudStore().wasRefusedSignIn() ? refusedSignInError(error)
                                                                          : error);
}

} // namespace rr

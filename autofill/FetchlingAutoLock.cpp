/*
 * Closes the vault some time after a request, using one shared timer and a count of requests with
 * open screens. A timer that runs out while the count is above zero only sets m_dueWhileBusy, and
 * the last requestEnded then closes the vault.
 */
#include "autofill/FetchlingAutoLock.h"

#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Log.h"

namespace rr {

namespace {
const QString kAutoLockName = QStringLiteral("QKAutoFillAutoLockTimerDuration");
} // namespace

FetchlingAutoLock& FetchlingAutoLock::shared()
{
    static FetchlingAutoLock autoLock;
    return autoLock;
}

FetchlingAutoLock::FetchlingAutoLock()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FetchlingAutoLock::fire);
}

void FetchlingAutoLock::reset(unsigned seconds)
{
    m_timer.stop();
    // A restart also cancels a close that was put off, so the new time counts in full.
    m_dueWhileBusy = false;
    if (!QVAgentCipherManager::sharedManager().isDatabaseUnlocked())
        return;
    m_timer.start(std::chrono::milliseconds(qint64(seconds) * 1000));
}

void FetchlingAutoLock::requestBegan()
{
    ++m_openRequests;
}

void FetchlingAutoLock::requestEnded()
{
    // Stops at zero, so a surplus call cannot push the count negative and let a later open request
    // go unnoticed.
    if (m_openRequests > 0)
        --m_openRequests;
    if (m_openRequests == 0 && m_dueWhileBusy)
        closeVault();
}

void FetchlingAutoLock::fire()
{
    if (m_openRequests > 0) {
        m_dueWhileBusy = true;
        return;
    }
    closeVault();
}

void FetchlingAutoLock::closeVault()
{
    m_dueWhileBusy = false;
    QVAgentCipherManager::sharedManager().closeDatabase();
}

unsigned FetchlingAutoLock::storedDuration(VeilDBManager& manager)
{
    const QVariant value =
        manager.getScalar(QStringLiteral("SELECT value FROM preferences WHERE scope = ? AND name = ?;"),
                          {VeilDBManager::applicationIdentifier(), kAutoLockName});
    bool ok = false;
    const qlonglong seconds = value.toLongLong(&ok);
    // Text that is no number, zero and negative values give 0, and larger values are capped: 90
    // stays 90, -5 becomes 0 and 5000000000 becomes 4294967295.
    return ok && seconds > 0 ? static_cast<unsigned>(qMin<qlonglong>(seconds, 0xFFFFFFFFu)) : 0;
}

void FetchlingAutoLock::storeDuration(VeilDBManager& manager, unsigned seconds)
{
    // Fills both placeholders of the DELETE and the first two of the INSERT, which takes the
    // seconds as its third.
    const QVariantList key{VeilDBManager::applicationIdentifier(), kAutoLockName};
    // One transaction: a failure between the two statements must not lose the setting.
    DatabaseTransaction transaction(manager);
    manager.execute(QStringLiteral("DELETE FROM preferences WHERE scope = ? AND name = ?"), key);
    manager.execute(QStringLiteral("INSERT INTO preferences (id, scope,name,value) VALUES "
                                   "(lower(hex(randomblob(16))), ?,?,?);"),
                    key + QVariantList{static_cast<qulonglong>(seconds)});
    transaction.commit();
}

} // namespace rr

/*
 * Hands a program beside the application the vault manager the data model already uses, and lets
 * an opened vault through didOpenDatabase only when its schema version equals this program's.
 */
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"

#include <stdexcept>

namespace rr {

QVAgentCipherManager& QVAgentCipherManager::sharedManager()
{
    static QVAgentCipherManager manager;
    return manager;
}

QVAgentCipherManager::QVAgentCipherManager() = default;

VeilDBManager& QVAgentCipherManager::cipherManager() const
{
    return DataModel::manager();
}

bool QVAgentCipherManager::isDatabaseUnlocked() const
{
    return cipherManager().isDatabaseUnlocked();
}

void QVAgentCipherManager::closeDatabase()
{
    cipherManager().reallyCloseDatabase();
}

void QVAgentCipherManager::didOpenDatabase(VeilDBManager& manager)
{
    // An older and a newer schema are refused alike: the exception leaves through the manager's
    // call to its delegate.
    if (manager.schemaVersion() != SkeinSchemaManager::kCurrentSchemaVersion)
        throw std::runtime_error(
            "the vault's schema version is not this program's; the application upgrades it");
}

} // namespace rr

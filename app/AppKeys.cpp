/*
 * Builds the vault package's error domain by appending ".errors" to the application identifier.
 */
#include "app/AppKeys.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"

namespace rr {

QString QKDocumentErrorDomain()
{
    return VeilDBManager::applicationIdentifier() + QStringLiteral(".errors");
}

} // namespace rr

#include "autofill/FetchlingExtension.h"

#include "platform/foundation/Log.h"

namespace rr {

void FetchlingExtension::prepareCredentialList(const QList<CredentialServiceIdentifier>& services,
                                               ExtensionContext& context)
{
    QVLog(QStringLiteral("Fetchling: request for %1 services").arg(services.size()));
    // Until a vault can be unlocked here, every request is answered as needing the user.
    context.cancelRequestWithError(ExtensionErrorCode::UserInteractionRequired);
}

} // namespace rr

/*
 * Gives each request's context to a newly made principal controller, which the caller then owns.
 */
#include "autofill/FetchlingExtension.h"

#include "autofill/CredentialProviderViewController.h"

namespace rr {

std::unique_ptr<CredentialProviderViewControllerBase>
FetchlingExtension::makeViewController(ExtensionContext& context)
{
    return std::make_unique<CredentialProviderViewController>(context);
}

} // namespace rr

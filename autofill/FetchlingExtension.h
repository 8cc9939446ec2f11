#pragma once

#include "platform/linux/CredentialProviderExtension.h"

namespace rr {

// The Fetchling AutoFill extension: one principal controller per request. The open vault, its
// auto-lock timer and the statistics outlive the requests, as in a reused extension process.
class FetchlingExtension : public CredentialProviderExtension {
  public:
    std::unique_ptr<CredentialProviderViewControllerBase>
    makeViewController(ExtensionContext& context) override;
};

} // namespace rr

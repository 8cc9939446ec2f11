#pragma once

#include "platform/linux/CredentialProviderExtension.h"

#include <QObject>

namespace rr {

// The Fetchling AutoFill extension as the host loads it.
class FetchlingExtension : public QObject, public CredentialProviderExtension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID RurureruCredentialProviderExtension_iid)
    Q_INTERFACES(rr::CredentialProviderExtension)
  public:
    void prepareCredentialList(const QList<CredentialServiceIdentifier>& services,
                               ExtensionContext& context) override;
};

} // namespace rr

// The plug-in the AutoFill host loads: it only hands the host the extension.
#include "autofill/FetchlingExtension.h"

#include <QObject>

namespace rr {

class FetchlingPlugin : public QObject, public FetchlingExtension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID RurureruCredentialProviderExtension_iid)
    Q_INTERFACES(rr::CredentialProviderExtension)
};

} // namespace rr

#include "main.moc"

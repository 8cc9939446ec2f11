#pragma once

#include <QString>
#include <QVariantMap>

namespace rr {

// The extension's usage statistics: enabled once per process when the user opted in (the
// application's choice in the shared settings), then one action per event.
class FetchlingStatistics {
  public:
    enum Action {
        ConfigurationCompleted = 92,
        VaultUnlocked = 93,
        QuickTypeRequest = 94,
        WebsiteAddedToEntry = 95,
        CredentialDelivered = 96,
    };
    // At every principal controller's load; does its work only the first time it is opted in.
    static void enableIfOptedIn();
    static void post(Action action);
    static void flush();
    static QVariantMap defaultPayload();
    static QString machineModel();
};

} // namespace rr

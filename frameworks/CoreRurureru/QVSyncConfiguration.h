#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <mutex>

namespace rr {

// The sync settings of this vault as the session framework holds them: which service, whether
// automatic cloud sync is on, whether a sync key exists, the error that halted automatic sync,
// and the operation of the next manual sync. Every change posts
// QVSyncConfigurationChangeNotification with this object. Safe from any thread.
class QVSyncConfiguration {
  public:
    // Service numbers, and the sync-type strings stored under QKSyncTypePreferenceKey.
    enum ServiceType {
        ServiceNone = -1,
        ServiceCloud = 0,
        ServiceWiFi = 1,
        ServiceDropbox = 2,
        ServiceDrive = 3,
        ServiceLocalFolder = 4,
    };
    enum Operation {
        OperationSync = 1,
        OperationOverwrite = 2,
        OperationRestore = 3,
        OperationMerge = 4,
    };

    static QString syncTypeForServiceType(int serviceType);
    // ServiceNone for an unknown or empty string.
    static int serviceTypeForSyncType(const QString& syncType);

    bool isEnabled() const;
    void setEnabled(bool enabled);

    int syncServiceType() const;
    void setSyncServiceType(int serviceType);
    // The same choice as its stored string.
    QString syncTypeMacPreferenceKey() const;
    void setSyncTypeMacPreferenceKey(const QString& syncType);

    bool hasSyncKey() const;
    void setHasSyncKey(bool hasKey);

    Error haltingError() const;
    void setHaltingError(const Error& error);
    // Also forgets the halting error remembered in the user defaults (QKSessionHaltingErrorKey).
    void clearHaltingErrorAndRemoveFromUserDefaults();

    bool initializing() const;
    void setInitializing(bool initializing);

    int operation() const;
    void setOperation(int operation);

  private:
    template <typename T> void change(T& member, const T& value);
    void postChange();

    mutable std::mutex m_mutex;
    bool m_enabled = true;
    int m_serviceType = ServiceNone;
    bool m_hasSyncKey = false;
    Error m_haltingError;
    bool m_initializing = false;
    int m_operation = OperationSync;
};

} // namespace rr

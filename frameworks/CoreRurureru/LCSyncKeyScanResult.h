#pragma once

#include "platform/foundation/SecureBytes.h"

#include <QString>

namespace rr {

class QVSessionSyncKeyCryptInfo;

// A sync key collected on this device: scanned or typed from another device, or made here. A
// scanned key carries the other device's master password and, for the cloud service, its
// authorization.
struct LCSyncKeyScanResult {
    SecureString masterPassword;
    QString authorizationId;
    SecureBytes syncKey;

    static LCSyncKeyScanResult withSyncKeyData(const SecureBytes& key)
    {
        LCSyncKeyScanResult result;
        result.syncKey = key;
        return result;
    }
    // The key of a decrypted transfer string, and the password that opened it.
    static LCSyncKeyScanResult initWithSyncKeyInfo(const QVSessionSyncKeyCryptInfo& info,
                                                   const SecureString& masterPassword);
};

} // namespace rr

/*
 * Fills a scan result from a transfer record by taking its decrypted key and authorization, the
 * latter decoded as UTF-8, and storing the given master password beside them.
 */
#include "frameworks/CoreRurureru/LCSyncKeyScanResult.h"

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"

namespace rr {

LCSyncKeyScanResult LCSyncKeyScanResult::initWithSyncKeyInfo(const QVSessionSyncKeyCryptInfo& info,
                                                             const SecureString& masterPassword)
{
    LCSyncKeyScanResult result;
    result.syncKey = info.decryptedSyncKeyData();
    result.authorizationId = QString::fromUtf8(info.decryptedAuthorizationIdData());
    result.masterPassword = masterPassword;
    return result;
}

} // namespace rr

#pragma once

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "sync/QKSyncKeySetupPages.h"

#include <QObject>
#include <functional>

namespace rr {

// The sync key encrypted for a backup under the vault's master password, as the add-a-device
// codes are: made off the main thread (the key derivation is slow on purpose), answered on the
// main thread while receiver lives.
namespace QKBackupSyncKeyEncryption {

void encrypt(const QKSyncKeySetupContextPtr& context, QObject* receiver,
             std::function<void(const QVSessionSyncKeyCryptInfo& info)> done);

} // namespace QKBackupSyncKeyEncryption

} // namespace rr

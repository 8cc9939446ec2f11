#pragma once

#include "platform/foundation/UserDefaults.h"

namespace rr {

// The extension's own settings (its bundle's defaults), beside the application's: the keyring
// group, the add-website answers and the two-step copy setting live here.
class FetchlingDefaults {
  public:
    static UserDefaults& standard();
    static QString file();
};

// The keyring access group the fingerprint item lives in; the application stores the same value.
inline const QString QKTouchIDKeychainGroupNameKey = QStringLiteral("QKTouchIDKeychainGroupNameKey");

// The two-step copy setting: absent (not asked yet), YES (copy) or NO (do not copy).
inline const QString QKCopyTOTPCodeWhenAutoFillingKey = QStringLiteral("QKCopyTOTPCodeWhenAutoFillingKey");

} // namespace rr

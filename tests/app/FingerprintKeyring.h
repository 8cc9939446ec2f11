#pragma once

#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"

#include <QString>
#include <memory>

namespace rr::test {

// Fingerprint unlock as a test needs it: the keyring daemon and a fake reader on the private bus,
// and the application's keyring item holding the master password.
class FingerprintKeyring {
  public:
    static inline const QString AccountName = QStringLiteral("QKTouchIDKeychainAccountName");
    static inline const QString EnabledKey = QStringLiteral("QKTouchIDEnabledKey");

    FingerprintKeyring();
    ~FingerprintKeyring();

    // Replaces the item with one holding the password (the reader matches for it).
    void store(const QString& password);
    // What the item holds, read with a matching finger; empty when there is no item.
    SecureString stored();
    // The reader keeps waiting for a finger that never comes (a person cancels the prompt).
    void waitForever();
    int verifications() const;

    std::unique_ptr<FakeFprintd> reader;
    std::unique_ptr<QVKeychainItem> item;
};

} // namespace rr::test

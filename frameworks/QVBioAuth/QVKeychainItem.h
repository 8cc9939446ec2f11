#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QString>
#include <memory>

namespace rr {

inline constexpr char QVKeychainErrorDomain[] = "QVKeychainErrorDomain";

// The master password kept in the keyring (Secret Service) under one account, released only after
// a fingerprint check. Every operation answers a status; the password itself is never logged.
class QVKeychainItem {
  public:
    static constexpr int statusSuccess = 0;
    static constexpr int statusUserCancelled = -128;
    static constexpr int statusParameterError = -50;
    static constexpr int statusKeyringNotAvailable = -25291;
    static constexpr int statusFingerprintNotRecognised = -25293;
    static constexpr int statusDuplicateItem = -25299;
    static constexpr int statusItemNotFound = -25300;
    static constexpr int statusReaderNotUsable = -25308;
    static constexpr int statusKeyringError = -26276;

    // The prompt is what the fingerprint window says. Nothing, with error set, for an empty account.
    static std::unique_ptr<QVKeychainItem>
    initWithAccountName(const QString& accountName, const QString& prompt, Error* error,
                        const QString& service = QStringLiteral("Rurureru"));

    // Stores a new item after a fingerprint check; statusDuplicateItem when one exists.
    int addPassword(const SecureString& password);
    // Replaces the stored password after a fingerprint check; statusItemNotFound when there is none.
    int updatePassword(const SecureString& password);
    // Deletes the item; statusItemNotFound when there was none. Needs no fingerprint.
    int removePassword();
    // Reads the password after a fingerprint check; statusItemNotFound when there is none.
    int lookupPassword(SecureString& password);

    static Error errorMessageForStatus(int status);

    const QString& accountName() const { return m_account; }
    const QString& service() const { return m_service; }

  private:
    QVKeychainItem(QString account, QString prompt, QString service);
    int itemExists(bool* exists) const;
    int store(const SecureString& password) const;
    int confirmPresence() const;
    int prepareAccess(bool itemMustExist) const;

    QString m_account;
    QString m_prompt;
    QString m_service;
};

} // namespace rr

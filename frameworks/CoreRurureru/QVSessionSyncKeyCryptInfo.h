#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace rr {

// The sync key on its way to another device: encrypted under the master password (Argon2id, then
// XChaCha20-Poly1305) and written as transfer strings. `encrypt` gives two strings, the halves of
// one encryption, for two QR codes or the two lines of a key file (hosts "q" and "r"); a scanner
// joins them into one string of host "qr". A single string of host "rescuecode" holds it whole.
// Both calls are slow on purpose (the key derivation) and belong off the main thread.
class QVSessionSyncKeyCryptInfo {
  public:
    static constexpr int kVersionNumber = 1;
    inline static const QString kErrorDomain = QStringLiteral("QVSessionSyncKeyCryptInfoErrorDomain");
    enum ErrorCode {
        ErrorDamaged = 1,       // not a transfer string, or parts of it missing
        ErrorWrongPassword = 2, // the password does not open it (or the ciphertext was altered)
        ErrorMismatchedHalves = 3,
        ErrorUnsupported = 4, // another version, or key-derivation costs outside what we accept
        ErrorEncryptionFailed = 5,
        ErrorIncomplete = 6 // only one half of a two-part key
    };

    // Key-derivation costs: what encrypt uses, and the range decrypt accepts (below, a guesser's
    // work is too cheap; above, a crafted string could exhaust this machine's memory).
    static constexpr unsigned long long kOpsLimit = 3;
    static constexpr std::size_t kMemLimit = std::size_t(64) << 20;
    static constexpr unsigned long long kMinOpsLimit = 2;
    static constexpr std::size_t kMinMemLimit = std::size_t(64) << 20;
    static constexpr unsigned long long kMaxOpsLimit = 16;
    static constexpr std::size_t kMaxMemLimit = std::size_t(1) << 30;

    void setVersion(int version) { m_version = version; }
    void setKey(const SecureString& password) { m_password = password; }
    void setDecryptedSyncKeyData(const SecureBytes& key) { m_syncKey = key; }
    void setDecryptedAuthorizationIdData(const QByteArray& authorizationId)
    {
        m_authorizationId = authorizationId;
    }

    // A fresh salt, nonce and transfer id at every call: two calls never give the same strings.
    bool encrypt(Error* error = nullptr);
    QStringList qrURLStrings() const { return m_qrURLStrings; }

    // A crypt object to decrypt one transfer string ("rescuecode" or "qr").
    static QVSessionSyncKeyCryptInfo inputInfoFromURLString(const QString& urlString);
    bool decrypt(Error* error = nullptr);

    bool success() const { return m_success; }
    const SecureBytes& decryptedSyncKeyData() const { return m_syncKey; }
    const QByteArray& decryptedAuthorizationIdData() const { return m_authorizationId; }

    // The two halves (in either order) as one "qr" string, the first half's query items first;
    // nothing unless they are one "q" and one "r" string.
    static std::optional<QString>
    consolidateUrlStringsIntoSingleURLStringWithMergedParams(const QStringList& halves);
    // Which half a scanned string is: "q", "r", "rescuecode", "qr", or empty for none of ours.
    static QString transferKind(const QString& urlString);

  private:
    int m_version = kVersionNumber;
    SecureString m_password;
    SecureBytes m_syncKey;
    QByteArray m_authorizationId;
    QStringList m_qrURLStrings;
    QString m_input;
    bool m_success = false;
};

// The key file: the two transfer strings, one a line. Opening accepts one line (a whole transfer
// string) or two (the halves); anything else is refused before any decryption.
namespace QVSyncKeyFile {

inline const QString kExtension = QStringLiteral("synckey");
inline const QString kErrorDomain = QStringLiteral("QVSyncKeyFileErrorDomain");
enum ErrorCode { ErrorRead = 1, ErrorFormat = 2, ErrorWrite = 3 };

QByteArray contents(const QStringList& qrURLStrings);
// Replaces the file whole or leaves what was there.
bool save(const QString& path, const QStringList& qrURLStrings, Error* error = nullptr);
std::optional<QString> transferStringFromContents(const QByteArray& contents, Error* error = nullptr);
std::optional<QString> readTransferString(const QString& path, Error* error = nullptr);

} // namespace QVSyncKeyFile

} // namespace rr

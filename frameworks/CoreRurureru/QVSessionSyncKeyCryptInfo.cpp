/*
 * Wraps a Sync Key in password encryption as two URLs and unwraps it again. encrypt() derives a
 * key from the password, seals the Sync Key with the authorization id and splits the ciphertext
 * between the halves. On the way back, consolidateUrlStringsIntoSingleURLStringWithMergedParams()
 * joins the halves into one URL, inputInfoFromURLString() stores it, and decrypt() checks and
 * opens it. The QVSyncKeyFile functions keep the same URLs as lines of a text file. Parameters,
 * associated data and plaintext layout must stay the same on both sides, or existing keys no
 * longer open.
 */
#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <sodium.h>

namespace rr {

namespace {

const QString kScheme = QStringLiteral("rurureru-synckey");
// The URL's host tells what it carries: the first half, the second half, both halves merged, or
// the whole key in one piece.
const QString kFirstHost = QStringLiteral("q");
const QString kSecondHost = QStringLiteral("r");
const QString kJoinedHost = QStringLiteral("qr");
const QString kWholeHost = QStringLiteral("rescuecode");
constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTransferIdBytes = 8;
constexpr qint64 kMaxKeyFileBytes = 64 * 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("QVSessionSyncKeyCryptInfo", text);
}

// Returns false in every case, so callers can fail and return in one statement; a null error is
// allowed. Codes without a case of their own are reported as ErrorDamaged.
bool fail(Error* error, int code)
{
    if (!error) {
        return false;
    }
    const QString domain = QVSessionSyncKeyCryptInfo::kErrorDomain;
    switch (code) {
    case QVSessionSyncKeyCryptInfo::ErrorWrongPassword:
        *error = Error(domain, code, tr("The password does not decrypt this Sync Key."),
                       tr("Enter the master password of the device the Sync Key comes from."));
        break;
    case QVSessionSyncKeyCryptInfo::ErrorMismatchedHalves:
        *error = Error(domain, code, tr("The two QR codes do not belong together."),
                       tr("Both codes must come from the same window or the same printed page."));
        break;
    case QVSessionSyncKeyCryptInfo::ErrorUnsupported:
        *error = Error(domain, code,
                       tr("This Sync Key was made by a version of Rurureru that cannot be read here."),
                       tr("Make a new QR code or key file on the other device."));
        break;
    case QVSessionSyncKeyCryptInfo::ErrorEncryptionFailed:
        *error = Error(domain, code, tr("Encryption failed."),
                       tr("There is no Sync Key or no password to encrypt it with."));
        break;
    case QVSessionSyncKeyCryptInfo::ErrorIncomplete:
        *error = Error(domain, code, tr("Only one half of the Sync Key was given."),
                       tr("Scan or enter both QR codes."));
        break;
    default:
        *error = Error(domain, QVSessionSyncKeyCryptInfo::ErrorDamaged, tr("The Sync Key is damaged."),
                       tr("It is not a complete Sync Key made by Rurureru."));
        break;
    }
    return false;
}

QString encode(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Strict: one character outside the URL-safe alphabet gives nullopt instead of being skipped.
// Characters beyond Latin-1 turn into question marks and so fail as well.
std::optional<QByteArray> decode(const QString& text)
{
    auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                             QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

// Everything but the ciphertext is bound to it as associated data.
QByteArray associatedData(int version, const QString& transferId, unsigned long long ops, std::size_t mem,
                          const QByteArray& salt, const QByteArray& nonce)
{
    // Both directions must build exactly the same bytes. Changing the id, a cost, the salt or the
    // nonce in a URL therefore makes decryption fail, although those values travel unencrypted.
    return QStringLiteral("rurureru-synckey|%1|%2|%3|%4|")
               .arg(version)
               .arg(transferId)
               .arg(ops)
               .arg(mem)
               .toLatin1() +
           salt + nonce;
}

// The same password, salt and costs give the same key, which is why salt and costs travel in the
// URL. Answers false when the derivation cannot be done, for instance for lack of memory.
bool deriveKey(const SecureString& password, const QByteArray& salt, unsigned long long ops, std::size_t mem,
               SecureBytes& key)
{
    key = SecureBytes(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    return crypto_pwhash(key.data(), key.size(), password.utf8(), password.size(),
                         reinterpret_cast<const unsigned char*>(salt.constData()), ops, mem,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// The items are a list, not a map, because a merged URL holds some names twice and their order
// matters.
struct ParsedTransfer {
    QString kind;
    QList<QPair<QString, QString>> items;
};

ParsedTransfer parse(const QString& urlString)
{
    const QUrl url(urlString.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) {
        // The empty kind matches none of the known hosts, so callers reject it without a separate
        // check.
        return {};
    }
    return {url.host(), QUrlQuery(url).queryItems(QUrl::FullyDecoded)};
}

} // namespace

// Judges by the host alone: a known kind does not promise that decrypt() will succeed.
QString QVSessionSyncKeyCryptInfo::transferKind(const QString& urlString)
{
    const QString kind = parse(urlString).kind;
    if (kind == kFirstHost || kind == kSecondHost || kind == kJoinedHost || kind == kWholeHost) {
        return kind;
    }
    return {};
}

bool QVSessionSyncKeyCryptInfo::encrypt(Error* error)
{
    // Results of an earlier run are dropped first, so a failure cannot leave old codes behind.
    m_success = false;
    m_qrURLStrings.clear();
    // 255 is the largest key length that fits the single length byte at the start of the
    // plaintext.
    if (sodium_init() < 0 || m_syncKey.isEmpty() || m_syncKey.size() > 255 || m_password.isEmpty() ||
        m_version != kVersionNumber) {
        return fail(error, ErrorEncryptionFailed);
    }
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    QByteArray transferIdBytes(kTransferIdBytes, Qt::Uninitialized);
    // Fresh values for each run: encrypting the same key twice with the same password gives
    // different codes, and a half from one run does not fit a half from the other.
    randombytes_buf(salt.data(), salt.size());
    randombytes_buf(nonce.data(), nonce.size());
    randombytes_buf(transferIdBytes.data(), transferIdBytes.size());
    const QString transferId = encode(transferIdBytes);

    SecureBytes derived;
    if (!deriveKey(m_password, salt, kOpsLimit, kMemLimit, derived)) {
        return fail(error, ErrorEncryptionFailed);
    }
    // Layout: one length byte, the Sync Key, then the authorization id up to the end. A 32-byte
    // key with a 16-byte id takes 1 + 32 + 16 = 49 bytes.
    SecureBytes plain(1 + m_syncKey.size() + std::size_t(m_authorizationId.size()));
    plain.data()[0] = std::uint8_t(m_syncKey.size());
    std::memcpy(plain.data() + 1, m_syncKey.data(), m_syncKey.size());
    if (!m_authorizationId.isEmpty()) {
        std::memcpy(plain.data() + 1 + m_syncKey.size(), m_authorizationId.constData(),
                    m_authorizationId.size());
    }
    const QByteArray ad = associatedData(m_version, transferId, kOpsLimit, kMemLimit, salt, nonce);
    // The authentication tag adds 16 bytes, so 49 bytes of plaintext give 65 of ciphertext.
    QByteArray cipher(qsizetype(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(cipher.data()), &cipherLength, plain.data(), plain.size(),
        reinterpret_cast<const unsigned char*>(ad.constData()), ad.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()), derived.data());
    cipher.resize(qsizetype(cipherLength));
    const QString text = encode(cipher);
    // 65 bytes encode to 87 characters, cut into 43 and 44. The cut may fall inside a group of
    // four, so a half cannot be decoded by itself.
    const qsizetype middle = text.size() / 2;

    QUrlQuery first;
    first.setQueryItems({{QStringLiteral("v"), QString::number(m_version)},
                         {QStringLiteral("i"), transferId},
                         {QStringLiteral("t"), QString::number(kOpsLimit)},
                         {QStringLiteral("m"), QString::number(kMemLimit)},
                         {QStringLiteral("s"), encode(salt)},
                         {QStringLiteral("n"), encode(nonce)},
                         {QStringLiteral("c"), text.left(middle)}});
    // The second half repeats only the version and the transfer id, enough to tell whether it
    // belongs to the first. Salt, nonce and costs are in the first half alone.
    QUrlQuery second;
    second.setQueryItems({{QStringLiteral("v"), QString::number(m_version)},
                          {QStringLiteral("i"), transferId},
                          {QStringLiteral("c"), text.mid(middle)}});
    for (const auto& [host, query] : {std::pair{kFirstHost, first}, std::pair{kSecondHost, second}}) {
        QUrl url;
        url.setScheme(kScheme);
        url.setHost(host);
        url.setQuery(query);
        m_qrURLStrings.append(url.toString(QUrl::FullyEncoded));
    }
    m_success = true;
    return true;
}

QVSessionSyncKeyCryptInfo QVSessionSyncKeyCryptInfo::inputInfoFromURLString(const QString& urlString)
{
    QVSessionSyncKeyCryptInfo info;
    // Nothing is checked yet; a malformed URL shows up in decrypt().
    info.m_input = urlString;
    return info;
}

// Checks run from cheap to costly: structure, halves, version, lengths and cost limits come before
// the slow key derivation. The key and id of an earlier run are cleared at once, so they do not
// outlive a failure.
bool QVSessionSyncKeyCryptInfo::decrypt(Error* error)
{
    m_success = false;
    m_syncKey.clear();
    m_authorizationId.clear();
    if (sodium_init() < 0) {
        return fail(error, ErrorDamaged);
    }
    const ParsedTransfer parsed = parse(m_input);
    // A lone half is a proper code, so the user is told to supply the other one rather than that
    // the key is damaged.
    if (parsed.kind == kFirstHost || parsed.kind == kSecondHost) {
        return fail(error, ErrorIncomplete);
    }
    if (parsed.kind != kJoinedHost && parsed.kind != kWholeHost) {
        return fail(error, ErrorDamaged);
    }
    QStringList versions, transferIds, cipherParts;
    QHash<QString, QString> single;
    for (const auto& [name, value] : parsed.items) {
        if (name == QLatin1String("v")) {
            versions.append(value);
        } else if (name == QLatin1String("i")) {
            transferIds.append(value);
        } else if (name == QLatin1String("c")) {
            // Names other than these three may occur once; a repeated salt or cost would leave
            // open which value counts.
            cipherParts.append(value);
        } else if (single.contains(name)) {
            return fail(error, ErrorDamaged);
        } else {
            single.insert(name, value);
        }
    }
    // A merged URL must carry version, id and ciphertext twice, a whole one once. The exact count
    // also makes first() and last() valid below; with one entry they are the same element and the
    // comparisons pass.
    const qsizetype halves = parsed.kind == kJoinedHost ? 2 : 1;
    if (versions.size() != halves || transferIds.size() != halves || cipherParts.size() != halves) {
        return fail(error, ErrorDamaged);
    }
    // Tested before the version, so that codes from two different runs get the message about
    // mismatched halves.
    if (transferIds.first() != transferIds.last()) {
        return fail(error, ErrorMismatchedHalves);
    }
    bool versionOk = false;
    const int version = versions.first().toInt(&versionOk);
    if (!versionOk || versions.first() != versions.last()) {
        return fail(error, ErrorDamaged);
    }
    if (version != kVersionNumber) {
        return fail(error, ErrorUnsupported);
    }
    bool opsOk = false, memOk = false;
    const unsigned long long ops = single.value(QStringLiteral("t")).toULongLong(&opsOk);
    const unsigned long long mem = single.value(QStringLiteral("m")).toULongLong(&memOk);
    const auto salt = decode(single.value(QStringLiteral("s")));
    const auto nonce = decode(single.value(QStringLiteral("n")));
    // The parts are joined as text before decoding, in the order they have in the URL, so the
    // first half must come first.
    const auto cipher = decode(cipherParts.join(QString()));
    if (!opsOk || !memOk || !salt || salt->size() != qsizetype(kSaltBytes) || !nonce ||
        nonce->size() != qsizetype(kNonceBytes) || !cipher ||
        cipher->size() <= qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES + 1)) {
        return fail(error, ErrorDamaged);
    }
    // These costs come from the input and set how much time and memory the derivation takes, so
    // they are bounded before it starts.
    if (ops < kMinOpsLimit || ops > kMaxOpsLimit || mem < kMinMemLimit || mem > kMaxMemLimit) {
        return fail(error, ErrorUnsupported);
    }
    SecureBytes derived;
    if (!deriveKey(m_password, *salt, ops, std::size_t(mem), derived)) {
        return fail(error, ErrorDamaged);
    }
    const QByteArray ad = associatedData(version, transferIds.first(), ops, std::size_t(mem), *salt, *nonce);
    SecureBytes plain(std::size_t(cipher->size()) - crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long plainLength = 0;
    // The tag check cannot tell a wrong password from altered data; both end up as
    // ErrorWrongPassword.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.data(), &plainLength, nullptr, reinterpret_cast<const unsigned char*>(cipher->constData()),
            cipher->size(), reinterpret_cast<const unsigned char*>(ad.constData()), ad.size(),
            reinterpret_cast<const unsigned char*>(nonce->constData()), derived.data()) != 0) {
        return fail(error, ErrorWrongPassword);
    }
    const std::size_t keyLength = plain.data()[0];
    // With 49 bytes of plaintext a length of 32 leaves 16 for the id, 48 leaves an empty id, and
    // 49 is refused because 1 + 49 exceeds 49.
    if (keyLength == 0 || 1 + keyLength > plainLength) {
        return fail(error, ErrorDamaged);
    }
    m_syncKey = SecureBytes(plain.data() + 1, keyLength);
    m_authorizationId = QByteArray(reinterpret_cast<const char*>(plain.data() + 1 + keyLength),
                                   qsizetype(plainLength - 1 - keyLength));
    m_success = true;
    return true;
}

std::optional<QString>
QVSessionSyncKeyCryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(const QStringList& halves)
{
    if (halves.size() != 2) {
        return std::nullopt;
    }
    ParsedTransfer first = parse(halves.first());
    ParsedTransfer second = parse(halves.last());
    // The halves may be given in either order; the swap restores the one the ciphertext needs. Two
    // first halves or two second halves are refused.
    if (first.kind == kSecondHost && second.kind == kFirstHost) {
        std::swap(first, second);
    }
    if (first.kind != kFirstHost || second.kind != kSecondHost) {
        return std::nullopt;
    }
    QUrlQuery query;
    // Parameters are only strung together, duplicates included; whether the halves share a
    // transfer id is left to decrypt().
    query.setQueryItems(first.items + second.items);
    QUrl url;
    url.setHost(kJoinedHost);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

namespace QVSyncKeyFile {

namespace {

bool formatError(Error* error)
{
    if (error) {
        *error = Error(kErrorDomain, ErrorFormat, tr("This is not a Sync Key file."),
                       tr("A Sync Key file holds one or two lines made by Rurureru."));
    }
    return false;
}

} // namespace

QByteArray contents(const QStringList& qrURLStrings)
{
    // No newline follows the last line: on reading, the empty rest after it would count as one
    // more line.
    return qrURLStrings.join(QLatin1Char('\n')).toUtf8();
}

bool save(const QString& path, const QStringList& qrURLStrings, Error* error)
{
    if (qrURLStrings.size() != 2) {
        return formatError(error);
    }
    QSaveFile file(path);
    const QByteArray bytes = contents(qrURLStrings);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an existing key file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) {
            *error = Error(kErrorDomain, ErrorWrite, tr("The Sync Key file could not be saved."),
                           file.errorString());
        }
        return false;
    }
    return true;
}

std::optional<QString> transferStringFromContents(const QByteArray& bytes, Error* error)
{
    const QStringList parts = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    std::optional<QString> transfer;
    // One line must be a merged or whole URL, two lines must be the matching halves; a single half
    // or more than two lines is a format error.
    if (parts.size() == 1) {
        const QString kind = QVSessionSyncKeyCryptInfo::transferKind(parts.first());
        if (kind == kJoinedHost || kind == kWholeHost) {
            transfer = parts.first();
        }
    } else if (parts.size() == 2) {
        transfer = QVSessionSyncKeyCryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(parts);
    }
    if (!transfer) {
        formatError(error);
    }
    return transfer;
}

std::optional<QString> readTransferString(const QString& path, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = Error(kErrorDomain, ErrorRead, tr("The Sync Key file could not be opened."),
                           file.errorString());
        }
        return std::nullopt;
    }
    // Reading one byte past the limit shows that a file is too large without loading it all: 65536
    // bytes pass, 65537 are refused.
    const QByteArray bytes = file.read(kMaxKeyFileBytes + 1);
    if (bytes.size() > kMaxKeyFileBytes) {
        formatError(error);
        return std::nullopt;
    }
    return transferStringFromContents(bytes, error);
}

} // namespace QVSyncKeyFile

} // namespace rr

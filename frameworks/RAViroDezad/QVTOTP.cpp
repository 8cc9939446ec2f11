#include "frameworks/RAViroDezad/QVTOTP.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

namespace rr {

namespace {

constexpr int minimumDigits = 6;
constexpr int maximumDigits = 8;
constexpr int maximumPeriod = 86400;

void fail(Error* error, QVTOTP::ErrorCode code, const char* description)
{
    if (error)
        *error = Error(QString::fromLatin1(QVTOTPErrorDomain), code, L(description));
}

const EVP_MD* digestFor(QVTOTPAlgorithm algorithm)
{
    switch (algorithm) {
    case QVTOTPAlgorithm::SHA256:
        return EVP_sha256();
    case QVTOTPAlgorithm::SHA512:
        return EVP_sha512();
    case QVTOTPAlgorithm::SHA1:
        break;
    }
    return EVP_sha1();
}

// Text that is not entirely a number, overflows an int or lies outside the range gives nullopt. A
// link with a bad value is thus refused, whereas the constructor clamps.
std::optional<int> boundedInteger(const QString& text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

// Clamping keeps the period at 1 or more, which codeAt and secondsLeftAt need as they divide by
// it, and the digits at 8 or fewer, so that the power of ten fits in 32 bits.
QVTOTP::QVTOTP(SecureBytes secret, QVTOTPAlgorithm algorithm, int digits, int period)
    : m_secret(std::move(secret)), m_algorithm(algorithm),
      m_digits(std::clamp(digits, minimumDigits, maximumDigits)),
      m_period(std::clamp(period, 1, maximumPeriod))
{
}

std::optional<SecureBytes> QVTOTP::decodeBase32(const QString& text)
{
    QString compact;
    for (QChar c : text) {
        // Spaces are dropped anywhere, so keys written in groups and in lower case decode as well.
        if (!c.isSpace())
            compact.append(c.toUpper());
    }
    while (compact.endsWith(u'='))
        compact.chop(1);
    // 1, 3 or 6 characters past a full group of 8 cannot come from any whole number of bytes.
    const qsizetype remainder = compact.size() % 8;
    if (compact.isEmpty() || remainder == 1 || remainder == 3 || remainder == 6)
        return std::nullopt;

    // Rounding down drops the padding bits: 16 characters give 10 bytes, and 2 characters carry 10
    // bits but give 1 byte.
    SecureBytes bytes(std::size_t(compact.size()) * 5 / 8);
    std::size_t written = 0;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : compact) {
        int value;
        if (c >= u'A' && c <= u'Z')
            value = c.unicode() - u'A';
        else if (c >= u'2' && c <= u'7')
            value = c.unicode() - u'2' + 26;
        else
            return std::nullopt;
        // Each character adds 5 bits, and a byte is taken from the top once 8 are there. For "MY"
        // the values 12 and 24 make 408 in 10 bits; shifted right by 2 this gives the byte 102,
        // and the last 2 bits are left over. Older bits moving out at the top do no harm, as their
        // bytes are already written.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.data()[written++] = std::uint8_t(buffer >> bits);
        }
    }
    // The buffer still holds bits of the secret. A plain memset on a variable about to go out of
    // use may be optimised away; sodium_memzero is not.
    sodium_memzero(&buffer, sizeof buffer);
    return bytes;
}

std::optional<QVTOTP> QVTOTP::TOTPWithKey(const QString& key, Error* error)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        fail(error, EmptyKey, "The two-step code key is empty.");
        return std::nullopt;
    }
    // Links have to be sorted out first, since the colon is not a base32 character and decoding
    // would report the wrong error.
    if (trimmed.startsWith(QStringLiteral("otpauth:"), Qt::CaseInsensitive))
        return fromURI(trimmed, error);
    auto secret = decodeBase32(trimmed);
    if (!secret) {
        fail(error, InvalidBase32, "The two-step code key is not valid base32 text.");
        return std::nullopt;
    }
    return QVTOTP(std::move(*secret));
}

std::optional<QVTOTP> QVTOTP::fromURI(const QString& uri, Error* error)
{
    const QUrl url(uri);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("otpauth"), Qt::CaseInsensitive) != 0 ||
        url.host().compare(QStringLiteral("totp"), Qt::CaseInsensitive) != 0) {
        fail(error, UnsupportedURI, "Only otpauth://totp/ links for time-based codes are supported.");
        return std::nullopt;
    }
    const QUrlQuery query(url);
    const auto value = [&](const char* name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };

    if (value("secret").trimmed().isEmpty()) {
        fail(error, MissingSecret, "The two-step code link has no secret.");
        return std::nullopt;
    }
    auto secret = decodeBase32(value("secret"));
    if (!secret) {
        fail(error, InvalidBase32, "The secret of the two-step code link is not valid base32 text.");
        return std::nullopt;
    }

    QVTOTPAlgorithm algorithm = QVTOTPAlgorithm::SHA1;
    // A missing parameter takes the default, but one that is present and not understood rejects
    // the link, because codes made with a substituted value would not match the service's.
    if (query.hasQueryItem(QStringLiteral("algorithm"))) {
        const QString name = value("algorithm").trimmed().toUpper();
        if (name == u"SHA256")
            algorithm = QVTOTPAlgorithm::SHA256;
        else if (name == u"SHA512")
            algorithm = QVTOTPAlgorithm::SHA512;
        else if (name != u"SHA1") {
            fail(error, UnsupportedAlgorithm,
                 "The two-step code link names an algorithm other than SHA1, SHA256 or SHA512.");
            return std::nullopt;
        }
    }
    std::optional<int> digits = defaultDigits;
    if (query.hasQueryItem(QStringLiteral("digits")))
        digits = boundedInteger(value("digits"), minimumDigits, maximumDigits);
    if (!digits) {
        fail(error, UnsupportedDigits, "The two-step code link asks for codes of other than 6 to 8 digits.");
        return std::nullopt;
    }
    std::optional<int> period = defaultPeriod;
    if (query.hasQueryItem(QStringLiteral("period")))
        period = boundedInteger(value("period"), 1, maximumPeriod);
    if (!period) {
        fail(error, UnsupportedPeriod,
             "The two-step code link has a period that is not a whole number of seconds up to one day.");
        return std::nullopt;
    }

    QVTOTP totp(std::move(*secret), algorithm, *digits, *period);
    // The label is "issuer:account" or "account"; an issuer parameter wins over the prefix.
    QString label = url.path(QUrl::FullyDecoded);
    if (label.startsWith(u'/'))
        label.remove(0, 1);
    // The path was decoded first, so an encoded colon splits too: "/Example%3A%20alice" gives the
    // issuer "Example" and the label "alice".
    const qsizetype colon = label.indexOf(u':');
    totp.m_label = (colon >= 0 ? label.mid(colon + 1) : label).trimmed();
    if (query.hasQueryItem(QStringLiteral("issuer")))
        totp.m_issuer = value("issuer").trimmed();
    else if (colon >= 0)
        totp.m_issuer = label.left(colon).trimmed();
    return totp;
}

QString QVTOTP::code() const
{
    return codeAt(Clock::current().now());
}

QString QVTOTP::codeAt(const QDateTime& time) const
{
    // Times before 1970 count as 0, so the counter cannot wrap to a huge unsigned value.
    const qint64 seconds = std::max<qint64>(0, time.toSecsSinceEpoch());
    quint64 counter = quint64(seconds / m_period);
    std::array<unsigned char, 8> message{};
    // The counter is written with its highest byte first. At 59 seconds with a period of 30 it is
    // 1, so the last byte is 1 and the others are 0.
    for (int i = 7; i >= 0; --i, counter >>= 8)
        message[i] = static_cast<unsigned char>(counter & 0xff);

    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int macLength = 0;
    static const unsigned char noKey = 0;
    // An empty secret still gets a non-null key pointer with length 0, because HMAC setup in
    // OpenSSL can read a null key as no key given.
    const void* key = m_secret.isEmpty() ? static_cast<const void*>(&noKey) : m_secret.data();
    if (!HMAC(digestFor(m_algorithm), key, int(m_secret.size()), message.data(), message.size(), mac.data(),
              &macLength))
        return {};

    // Dynamic truncation (RFC 4226, 5.3).
    const int offset = mac[macLength - 1] & 0x0f;
    // The offset is at most 15, so the last byte read is at 18, within even the 20 bytes of SHA-1.
    // The mask clears the top bit and leaves a 31-bit number.
    const quint32 binary = (quint32(mac[offset] & 0x7f) << 24) | (quint32(mac[offset + 1]) << 16) |
                           (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3]);
    quint32 modulus = 1;
    for (int i = 0; i < m_digits; ++i)
        modulus *= 10;
    sodium_memzero(mac.data(), mac.size());
    // Leading zeros are part of the code: 1200000042 with 6 digits leaves 42 and is returned as
    // "000042".
    return QStringLiteral("%1").arg(binary % modulus, m_digits, 10, QLatin1Char('0'));
}

int QVTOTP::secondsLeft() const
{
    return secondsLeftAt(Clock::current().now());
}

int QVTOTP::secondsLeftAt(const QDateTime& time) const
{
    const qint64 seconds = std::max<qint64>(0, time.toSecsSinceEpoch());
    // The result runs from the full period down to 1 and is never 0: with a period of 30, second
    // 59 gives 1 and second 60 gives 30.
    return m_period - int(seconds % m_period);
}

QString QVTOTP::formattedCode(const QString& code)
{
    const bool allDigits = std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); });
    if (!allDigits || code.size() < minimumDigits || code.size() > maximumDigits)
        return code;
    // The first part takes the extra digit: 6 digits split 3 and 3, 7 split 4 and 3, 8 split 4 and
    // 4. Other text, an empty code included, was returned unchanged above.
    const qsizetype split = (code.size() + 1) / 2;
    return code.left(split) + u' ' + code.mid(split);
}

QString currentTOTPCode(const QString& key)
{
    // An invalid key gives an empty string; callers that need the reason use TOTPWithKey with an
    // Error.
    const auto totp = QVTOTP::TOTPWithKey(key);
    return totp ? totp->code() : QString();
}

} // namespace rr

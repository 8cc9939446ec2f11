#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace rr {

inline constexpr char QVTOTPErrorDomain[] = "QVTOTPErrorDomain";

enum class QVTOTPAlgorithm { SHA1, SHA256, SHA512 };

// A time-based two-step code generator (RFC 6238).
class QVTOTP {
  public:
    enum ErrorCode {
        EmptyKey = 1,
        InvalidBase32 = 2,
        UnsupportedURI = 3,
        MissingSecret = 4,
        UnsupportedAlgorithm = 5,
        UnsupportedDigits = 6,
        UnsupportedPeriod = 7,
    };

    static constexpr int defaultDigits = 6;
    static constexpr int defaultPeriod = 30;

    QVTOTP(SecureBytes secret, QVTOTPAlgorithm algorithm = QVTOTPAlgorithm::SHA1, int digits = defaultDigits,
           int period = defaultPeriod);

    // The key of a two-step field: base32 text (any case, spaces and missing padding allowed) or an
    // otpauth://totp/ URI. Nothing when no code can be made; error then says why, never with the key.
    static std::optional<QVTOTP> TOTPWithKey(const QString& key, Error* error = nullptr);

    // The code valid now, by Clock::current().
    QString code() const;
    QString codeAt(const QDateTime& time) const;
    // Seconds until the code of that moment expires, 1 to period.
    int secondsLeft() const;
    int secondsLeftAt(const QDateTime& time) const;

    QVTOTPAlgorithm algorithm() const { return m_algorithm; }
    int digits() const { return m_digits; }
    int period() const { return m_period; }
    // From an otpauth URI; empty for a plain base32 key.
    const QString& issuer() const { return m_issuer; }
    const QString& label() const { return m_label; }

    // Groups a code for reading: "123 456", "1234 567", "1234 5678"; other text is left alone.
    static QString formattedCode(const QString& code);
    static std::optional<SecureBytes> decodeBase32(const QString& text);

  private:
    static std::optional<QVTOTP> fromURI(const QString& uri, Error* error);

    SecureBytes m_secret;
    QVTOTPAlgorithm m_algorithm;
    int m_digits;
    int m_period;
    QString m_issuer;
    QString m_label;
};

// The code of a two-step field's key for the current time, or a null string when it gives none.
QString currentTOTPCode(const QString& key);

} // namespace rr

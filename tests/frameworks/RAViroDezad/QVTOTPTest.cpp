#include "frameworks/RAViroDezad/QVTOTP.h"

#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

using namespace rr;

namespace {

QByteArray bytesOf(const SecureBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

// RFC 6238, appendix B, through otpauth links whose secrets are the RFC's ASCII seeds in base32.
TEST(QVTOTPTest, RFC6238TestVectors)
{
    const QString sha1 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    const QString sha256 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
    const QString sha512 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                                          "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");
    const auto make = [](const QString& secret, const char* algorithm) {
        const QString uri = QStringLiteral("otpauth://totp/RFC?secret=%1&algorithm=%2&digits=8&period=30")
                                .arg(QString(secret).remove(u'='), QLatin1String(algorithm));
        Error error;
        auto totp = QVTOTP::TOTPWithKey(uri, &error);
        EXPECT_TRUE(totp.has_value()) << error.localizedDescription().toStdString();
        return totp;
    };
    const auto one = make(sha1, "SHA1");
    const auto two = make(sha256, "SHA256");
    const auto five = make(sha512, "SHA512");
    ASSERT_TRUE(one && two && five);

    struct Vector {
        qint64 time;
        const char *sha1, *sha256, *sha512;
    };
    const Vector vectors[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(one->codeAt(at(v.time)), QLatin1String(v.sha1)) << v.time;
        EXPECT_EQ(two->codeAt(at(v.time)), QLatin1String(v.sha256)) << v.time;
        EXPECT_EQ(five->codeAt(at(v.time)), QLatin1String(v.sha512)) << v.time;
    }
}

TEST(QVTOTPTest, CurrentCodeFollowsTheInstalledClock)
{
    auto clock = std::make_shared<ManualClock>(at(59));
    Clock::install(clock);
    const QString key = QStringLiteral("gezd gnbv gy3t qojq gezd gnbv gy3t qojq");
    // Six digits of the first RFC vector, with the default 30-second period.
    EXPECT_EQ(currentTOTPCode(key), QStringLiteral("287082"));
    const auto totp = QVTOTP::TOTPWithKey(key);
    ASSERT_TRUE(totp);
    EXPECT_EQ(totp->secondsLeft(), 1);
    clock->advance(1000);
    EXPECT_EQ(totp->secondsLeft(), 30);
    EXPECT_NE(totp->code(), QStringLiteral("287082"));
    Clock::install(nullptr);

    EXPECT_TRUE(currentTOTPCode(QStringLiteral("not a key!")).isNull());
    EXPECT_TRUE(currentTOTPCode(QString()).isNull());
}

TEST(QVTOTPTest, Base32EdgeCases)
{
    struct Case {
        const char* text;
        const char* bytes; // nullptr: refused
    };
    const Case cases[] = {
        {"JBSWY3DPEHPK3PXP", "Hello!\xde\xad\xbe\xef"},
        {"jbswy3dpehpk3pxp", "Hello!\xde\xad\xbe\xef"},
        {" JBSW Y3DP\tEHPK 3PXP ", "Hello!\xde\xad\xbe\xef"},
        {"ME======", "a"},
        {"ME", "a"},
        {"MFRA", "ab"},
        {"MFRGG", "abc"},
        {"MFRGGZA", "abcd"},
        {"MFRGGZDF", "abcde"},
        {"MFRGGZDFMZTQ====", "abcdefg"},
        {"", nullptr},
        {"====", nullptr},
        {"M", nullptr},         // 1 character past a group: no whole byte
        {"MFR", nullptr},       // 3
        {"MFRGGZ", nullptr},    // 6
        {"JBSWY3DP1", nullptr}, // 1 and 8 are not base32
        {"JBSWY3D=PEHPK3PXP", nullptr},
        {"JBSWY3DPÉHPK3PXP", nullptr},
    };
    for (const Case& c : cases) {
        const auto decoded = QVTOTP::decodeBase32(QString::fromUtf8(c.text));
        if (!c.bytes) {
            EXPECT_FALSE(decoded.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << c.text;
        EXPECT_EQ(bytesOf(*decoded), QByteArray(c.bytes)) << c.text;
    }
}

TEST(QVTOTPTest, OtpauthLinks)
{
    struct Case {
        const char* uri;
        int error; // 0: accepted
        QVTOTPAlgorithm algorithm = QVTOTPAlgorithm::SHA1;
        int digits = 0, period = 0;
        const char* issuer = "";
        const char* label = "";
    };
    using A = QVTOTPAlgorithm;
    const Case cases[] = {
        {"otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example", 0, A::SHA1, 6, 30,
         "Example", "alice@example.com"},
        {"OTPAUTH://TOTP/"
         "ACME%20Co:john.doe%40email.com?secret=jbswy3dpehpk3pxp&issuer=ACME%20Co&algorithm=sha256"
         "&digits=8&period=60",
         0, A::SHA256, 8, 60, "ACME Co", "john.doe@email.com"},
        {"otpauth://totp/Prefix:bob?secret=JBSWY3DPEHPK3PXP&algorithm=SHA512&digits=7", 0, A::SHA512, 7, 30,
         "Prefix", "bob"},
        {"otpauth://totp/bob?secret=JBSWY3DPEHPK3PXP&issuer=Named", 0, A::SHA1, 6, 30, "Named", "bob"},
        {"otpauth://totp/?secret=JBSW%20Y3DP%20EHPK%203PXP", 0, A::SHA1, 6, 30, "", ""},
        {"otpauth://hotp/Example:alice?secret=JBSWY3DPEHPK3PXP&counter=0", QVTOTP::UnsupportedURI},
        {"otpauth:totp?secret=JBSWY3DPEHPK3PXP", QVTOTP::UnsupportedURI},
        {"otpauth://totp/Example:alice?issuer=Example", QVTOTP::MissingSecret},
        {"otpauth://totp/Example:alice?secret=", QVTOTP::MissingSecret},
        {"otpauth://totp/Example:alice?secret=JBSWY3DP1", QVTOTP::InvalidBase32},
        {"otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&algorithm=MD5", QVTOTP::UnsupportedAlgorithm},
        {"otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&digits=5", QVTOTP::UnsupportedDigits},
        {"otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&digits=9", QVTOTP::UnsupportedDigits},
        {"otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&digits=six", QVTOTP::UnsupportedDigits},
        {"otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&period=0", QVTOTP::UnsupportedPeriod},
        {"otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&period=-30", QVTOTP::UnsupportedPeriod},
    };
    for (const Case& c : cases) {
        Error error;
        const auto totp = QVTOTP::TOTPWithKey(QString::fromUtf8(c.uri), &error);
        if (c.error) {
            EXPECT_FALSE(totp.has_value()) << c.uri;
            EXPECT_EQ(error.code(), c.error) << c.uri;
            EXPECT_FALSE(error.localizedDescription().isEmpty());
            // The message never repeats the key.
            EXPECT_FALSE(
                error.localizedDescription().contains(QStringLiteral("JBSWY3DP"), Qt::CaseInsensitive));
            continue;
        }
        ASSERT_TRUE(totp.has_value()) << c.uri << ": " << error.localizedDescription().toStdString();
        EXPECT_EQ(totp->algorithm(), c.algorithm) << c.uri;
        EXPECT_EQ(totp->digits(), c.digits) << c.uri;
        EXPECT_EQ(totp->period(), c.period) << c.uri;
        EXPECT_EQ(totp->issuer(), QString::fromUtf8(c.issuer)) << c.uri;
        EXPECT_EQ(totp->label(), QString::fromUtf8(c.label)) << c.uri;
        EXPECT_EQ(totp->codeAt(at(1111111109)).size(), c.digits);
    }
}

TEST(QVTOTPTest, CodesAreGroupedForReading)
{
    EXPECT_EQ(QVTOTP::formattedCode(QStringLiteral("123456")), QStringLiteral("123 456"));
    EXPECT_EQ(QVTOTP::formattedCode(QStringLiteral("1234567")), QStringLiteral("1234 567"));
    EXPECT_EQ(QVTOTP::formattedCode(QStringLiteral("12345678")), QStringLiteral("1234 5678"));
    EXPECT_EQ(QVTOTP::formattedCode(QStringLiteral("Invalid Key")), QStringLiteral("Invalid Key"));
    EXPECT_EQ(QVTOTP::formattedCode(QString()), QString());
}

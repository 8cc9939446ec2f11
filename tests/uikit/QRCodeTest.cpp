/*
 * Encrypts a sync key with a master password, draws it as two QR code images, reads the images
 * back and checks that the same key comes out. twoCodes() does the encrypting and drawing once and
 * shares the result as const, so a test that wants to change an image works on a copy. decrypt()
 * is the way back: it joins the scanned strings into one, then tries a password on it. The last
 * test leaves keys aside and checks the size of a drawn code.
 */
#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "uikit/QKQRGenerator.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace rr;
using CryptInfo = QVSessionSyncKeyCryptInfo;

namespace {

struct TwoCodes {
    SecureBytes key = SecureBytes::random(32);
    QStringList strings;
    QImage first;
    QImage second;
};

const TwoCodes& twoCodes()
{
    // A function-local static runs the lambda on the first call alone, so every later test sees
    // the same random key and the same two images.
    static const TwoCodes once = [] {
        TwoCodes codes;
        CryptInfo info;
        info.setKey(SecureString::fromUtf8("master password"));
        info.setDecryptedSyncKeyData(codes.key);
        info.setDecryptedAuthorizationIdData(QByteArrayLiteral("auth"));
        // ASSERT_TRUE returns nothing and so cannot stand in a lambda that returns a value. A
        // failure here is recorded and the code goes on; value(0) and value(1) then give empty
        // strings if the list is too short.
        EXPECT_TRUE(info.encrypt());
        codes.strings = info.qrURLStrings();
        codes.first = QKQRGenerator::createQRImageForString(codes.strings.value(0), QSizeF(300, 300));
        codes.second = QKQRGenerator::createQRImageForString(codes.strings.value(1), QSizeF(300, 300));
        return codes;
    }();
    return once;
}

// Gives no value both when the scanned strings cannot be merged and when the password fails. Only
// the second case hands error on, so it says nothing about a failed merge.
std::optional<SecureBytes> decrypt(const QStringList& scanned, const char* password, Error* error)
{
    const auto transfer = CryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(scanned);
    if (!transfer) {
        return std::nullopt;
    }
    CryptInfo info = CryptInfo::inputInfoFromURLString(*transfer);
    info.setKey(SecureString::fromUtf8(password));
    if (!info.decrypt(error)) {
        return std::nullopt;
    }
    return info.decryptedSyncKeyData();
}

} // namespace

TEST(QKQRGenerator, KeyThroughTwoCodeImagesComesBack)
{
    const TwoCodes& codes = twoCodes();
    ASSERT_FALSE(codes.first.isNull());
    ASSERT_FALSE(codes.second.isNull());
    const QStringList firstRead = QKQRReader::readQRCodes(codes.first);
    const QStringList secondRead = QKQRReader::readQRCodes(codes.second);
    ASSERT_EQ(firstRead, QStringList{codes.strings[0]});
    ASSERT_EQ(secondRead, QStringList{codes.strings[1]});

    // Scanned second code first: the order of the scan does not matter.
    Error error;
    const auto key = decrypt(secondRead + firstRead, "master password", &error);
    ASSERT_TRUE(key) << error.localizedDescription().toStdString();
    EXPECT_TRUE(key->equals(codes.key));

    EXPECT_FALSE(decrypt(secondRead + firstRead, "master passwort", &error));
    EXPECT_EQ(error.code(), CryptInfo::ErrorWrongPassword);
}

TEST(QKQRGenerator, BothCodesInOnePictureAreRead)
{
    const TwoCodes& codes = twoCodes();
    // The 40 extra pixels across are a 10 pixel margin at the left, 20 between the codes and 10 at
    // the right; the 20 extra in height are 10 above and 10 below.
    QImage picture(codes.first.width() + codes.second.width() + 40, codes.first.height() + 20,
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(10, 10, codes.first);
    painter.drawImage(30 + codes.first.width(), 10, codes.second);
    painter.end();
    QStringList read = QKQRReader::readQRCodes(picture);
    // The order in which the reader reports the codes is not part of the check, so both lists are
    // sorted first.
    read.sort();
    QStringList expected = codes.strings;
    expected.sort();
    EXPECT_EQ(read, expected);
}

TEST(QKQRGenerator, DamagedOrMissingCodesGiveNoKey)
{
    const TwoCodes& codes = twoCodes();
    // A code with a third of it torn away can no longer be read.
    QImage torn = codes.first.copy();
    QPainter painter(&torn);
    painter.fillRect(0, 0, torn.width(), torn.height() / 3, Qt::white);
    painter.end();
    EXPECT_TRUE(QKQRReader::readQRCodes(torn).isEmpty());
    EXPECT_TRUE(QKQRReader::readQRCodes(QImage()).isEmpty());

    // Only one half, or one half twice: nothing to decrypt.
    Error error;
    const QStringList first = QKQRReader::readQRCodes(codes.first);
    EXPECT_FALSE(decrypt(first, "master password", &error));
    EXPECT_FALSE(decrypt(first + first, "master password", &error));
}

TEST(QKQRGenerator, CodeFitsTheSmallerSideWithoutRounding)
{
    const QString text = QStringLiteral("rurureru-synckey://q?v=1");
    // Scaled by the height (the smaller ratio), the scale not rounded to whole pixels a module:
    // the side is the extent times that scale, 150.5, truncated.
    const QImage wide = QKQRGenerator::createQRImageForString(text, QSizeF(400, 150.5));
    ASSERT_FALSE(wide.isNull());
    EXPECT_EQ(wide.width(), 150);
    EXPECT_EQ(wide.height(), 150);
    EXPECT_EQ(QKQRReader::readQRCodes(wide), QStringList{text});
    EXPECT_TRUE(QKQRGenerator::createQRImageForString(text, QSizeF(0, 100)).isNull());
}

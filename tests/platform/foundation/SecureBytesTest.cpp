/*
 * Checks that secret bytes and text keep their content through copies, moves and UTF-8 conversion,
 * and that whatever a secret is moved or taken out of ends up empty.
 */
#include "platform/foundation/SecureBytes.h"

#include <gtest/gtest.h>

using rr::SecureBytes;
using rr::SecureString;

TEST(SecureBytes, CopiesAndMovesKeepContentAndEmptyTheSource)
{
    const char raw[] = "key material";
    // sizeof counts the terminating null too, so 13 bytes are stored for the 12 visible
    // characters.
    SecureBytes a(raw, sizeof raw);
    SecureBytes copy = a;
    EXPECT_TRUE(copy.equals(a));
    SecureBytes moved = std::move(a);
    EXPECT_TRUE(moved.equals(copy));
    EXPECT_TRUE(a.isEmpty());
    moved.clear();
    EXPECT_EQ(moved.size(), 0u);
}

TEST(SecureBytes, RandomBytesDifferAndTakeFromWipesTheSource)
{
    EXPECT_FALSE(SecureBytes::random(32).equals(SecureBytes::random(32)));
    QByteArray source("secret");
    SecureBytes taken = SecureBytes::takeFrom(source);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.data()), taken.size()), "secret");
}

TEST(SecureString, RoundTripsUnicodeAndComparesByContent)
{
    const QString text = QStringLiteral("pässwörd ✓");
    SecureString s = SecureString::fromQString(text);
    EXPECT_EQ(s.toQStringUnsafe(), text);
    EXPECT_EQ(s, SecureString::fromUtf8(text.toStdString()));
    EXPECT_FALSE(s == SecureString::fromUtf8("other"));
    EXPECT_TRUE(SecureString().isEmpty());
    EXPECT_TRUE(SecureString::fromUtf8("").isEmpty());
}

TEST(SecureString, WipeOverwritesAnUnsharedQString)
{
    QString text = QStringLiteral("hunter2");
    // A QStringLiteral points at static data; detaching gives the string a heap buffer of its own
    // that may be written over.
    text.detach();
    rr::wipe(text);
    EXPECT_TRUE(text.isEmpty());
}

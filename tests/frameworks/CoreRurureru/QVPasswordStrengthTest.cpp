/*
 * Feeds known passwords to the meter and compares the score, the warning text and the dictionary
 * form with fixed expectations. The first test checks the order and both ends of the score scale,
 * the second which pattern a poor password is blamed on, and the third that the different ways of
 * asking agree. Each test builds its own const meter, so no state passes between them.
 */
#include "frameworks/CoreRurureru/QVPasswordStrength.h"

#include "platform/foundation/SecureBytes.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"

#include <gtest/gtest.h>

using namespace rr;

TEST(QVPasswordStrength, ScoresGrowWithStrength)
{
    const QVPasswordStrength meter;
    // Ordered from weakest to strongest; each must score no higher than the next.
    const QStringList ordered{QStringLiteral("password"), QStringLiteral("Tr0ub4dor"),
                              QStringLiteral("kW9#qz!Lm2"), QStringLiteral("correct horse battery staple"),
                              QStringLiteral("f7Q!x9#Lp2@vR8&zN4^k")};
    // One below the lowest score, so the first password passes with any score from 0 up.
    int previous = -1;
    for (const QString& password : ordered) {
        const int score = meter.evaluate(password).score;
        // Equal neighbours are allowed: scores of 0, 2, 2 pass, while 0, 3, 2 fails at the third
        // password.
        EXPECT_GE(score, previous) << password.toStdString();
        previous = score;
    }
    EXPECT_EQ(meter.evaluate(QStringLiteral("password")).score, 0);
    EXPECT_EQ(meter.evaluate(QStringLiteral("f7Q!x9#Lp2@vR8&zN4^k")).score, QVPasswordStrength::kStrongScore);
    // A null string counts as an empty password and scores 0.
    EXPECT_EQ(meter.evaluate(QString()).score, 0);
}

TEST(QVPasswordStrength, WeakPasswordsNameTheirPattern)
{
    const QVPasswordStrength meter;
    struct Case {
        const char* password;
        const char* warning;
    };
    // The texts are compared in full, so rewording a warning in the meter means changing it here
    // too. "p@ssw0rd" swaps two characters of "password" and must get the "similar to" text
    // instead of the "very common" one.
    for (const Case& c : {Case{"password", "This is a very common password."},
                          Case{"p@ssw0rd", "This is similar to a commonly used password."},
                          Case{"zzzzzzzzzzzzzzz", "Repeats like \"aaa\" are easy to guess."},
                          Case{"asdfghjkl;", "Straight rows of keys are easy to guess."},
                          Case{"lmnopqrstu", "Sequences like abc or 6543 are easy to guess."},
                          Case{"19871225", "Dates are often easy to guess."},
                          Case{"mypassword2", "A word by itself is easy to guess."}}) {
        const QVPasswordStrength::Result result = meter.evaluate(QString::fromLatin1(c.password));
        EXPECT_LE(result.score, 3) << c.password;
        EXPECT_EQ(result.warning, QString::fromUtf8(c.warning)) << c.password;
    }
}

TEST(QVPasswordStrength, DictionaryFormAndWarningsList)
{
    const QVPasswordStrength meter;
    const QVariantMap weak = meter.strengthOfPassword(QStringLiteral("letmein"));
    EXPECT_LE(weak.value(QVPasswordStrengthScoreKey).toInt(), 3);
    EXPECT_FALSE(weak.value(QVPasswordStrengthWarningTextKey).toString().isEmpty())
        << "every weak score carries a warning, so no stale one is left on screen";
    EXPECT_FALSE(meter.weaknessWarnings(QStringLiteral("letmein")).isEmpty());

    const QString strong = QStringLiteral("f7Q!x9#Lp2@vR8&zN4^k");
    EXPECT_TRUE(
        meter.strengthOfPassword(strong).value(QVPasswordStrengthWarningTextKey).toString().isEmpty());
    EXPECT_TRUE(meter.weaknessWarnings(strong).isEmpty());
    // The SecureString overload must give the same score as the QString one.
    EXPECT_EQ(meter.evaluate(SecureString::fromUtf8("f7Q!x9#Lp2@vR8&zN4^k")).score,
              QVPasswordStrength::kStrongScore);
}

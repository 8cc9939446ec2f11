#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>

namespace rr {

class SecureString;

// Keys of the dictionary strengthOfPassword() answers.
inline const QString QVPasswordStrengthScoreKey = QStringLiteral("QVPasswordStrengthScoreKey");
inline const QString QVPasswordStrengthWarningTextKey = QStringLiteral("QVPasswordStrengthWarningTextKey");
inline const QString QVPasswordStrengthSuggestionsKey = QStringLiteral("QVPasswordStrengthSuggestionsKey");

// Password strength from zxcvbn's estimate of the guesses an attacker needs: score 0 (guessed
// at once) to 4 (very hard), a warning naming the weakest pattern found, and suggestions.
// Every score of 3 or less carries a warning, so a caller never keeps a stale one.
class QVPasswordStrength {
  public:
    struct Result {
        int score = 0;
        double entropyBits = 0;
        QString warning;
        QStringList suggestions;
    };

    static constexpr int kStrongScore = 4;

    Result evaluate(const SecureString& password) const;
    Result evaluate(const QString& password) const;

    // The dictionary form: QVPasswordStrengthScoreKey (int), QVPasswordStrengthWarningTextKey
    // (text, empty for a strong password), QVPasswordStrengthSuggestionsKey (texts).
    QVariantMap strengthOfPassword(const QString& password) const;

    // The warning and suggestions as one list of lines; empty for a strong password.
    QStringList weaknessWarnings(const QString& password) const;

    static int scoreForEntropy(double bits);

  private:
    Result evaluateUtf8(const char* utf8, std::size_t bytes) const;
};

} // namespace rr

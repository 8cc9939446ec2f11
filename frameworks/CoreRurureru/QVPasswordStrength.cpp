/*
 * Rates a password with zxcvbn and explains a weak one. Both evaluate() overloads pass UTF-8 to
 * evaluateUtf8(), which turns the entropy into a score, picks the longest recognised pattern and
 * takes its texts from feedbackFor(). The dictionary and list forms only repackage that result.
 */
#include "frameworks/CoreRurureru/QVPasswordStrength.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/SecureBytes.h"

#include <zxcvbn.h>

#include <cmath>

namespace rr {

namespace {

// zxcvbn's score limits, in guesses: 10^3, 10^6, 10^8 and 10^10 (plus its small margin of 5).
constexpr double kGuessLimits[] = {1e3 + 5, 1e6 + 5, 1e8 + 5, 1e10 + 5};

struct PatternFeedback {
    QString warning;
    QStringList suggestions;
};

// Whether the match covers the whole password matters only for plain word matches. Types not named
// here give empty feedback, which evaluateUtf8() replaces with general advice.
PatternFeedback feedbackFor(int type, bool coversWholePassword)
{
    switch (type) {
    case DICTIONARY_MATCH:
    case USER_MATCH:
        if (coversWholePassword)
            return {L("This is a very common password."),
                    {L("Add another word or two. Uncommon words are better.")}};
        return {L("A word by itself is easy to guess."),
                {L("Add another word or two. Uncommon words are better.")}};
    case DICT_LEET_MATCH:
    case USER_LEET_MATCH:
        return {L("This is similar to a commonly used password."),
                {L("Predictable substitutions like '@' instead of 'a' don't help very much.")}};
    case REPEATS_MATCH:
        return {L("Repeats like \"aaa\" are easy to guess."), {L("Avoid repeated words and characters.")}};
    case SEQUENCE_MATCH:
        return {L("Sequences like abc or 6543 are easy to guess."), {L("Avoid sequences.")}};
    case SPATIAL_MATCH:
        return {L("Straight rows of keys are easy to guess."),
                {L("Use a longer keyboard pattern with more turns.")}};
    case DATE_MATCH:
        return {L("Dates are often easy to guess."),
                {L("Avoid dates and years that are associated with you.")}};
    case YEAR_MATCH:
        return {L("Recent years are easy to guess."), {L("Avoid recent years.")}};
    default:
        return {};
    }
}

} // namespace

// Turns bits into guesses and counts the limits reached. For example, 20 bits are 1,048,576
// guesses: past 1,005 and 1,000,005 but below 100,000,005, so the score is 2.
int QVPasswordStrength::scoreForEntropy(double bits)
{
    const double guesses = std::exp2(bits);
    int score = 0;
    for (double limit : kGuessLimits) {
        if (guesses < limit)
            return score;
        ++score;
    }
    return kStrongScore;
}

QVPasswordStrength::Result QVPasswordStrength::evaluate(const SecureString& password) const
{
    if (password.isEmpty())
        return evaluateUtf8("", 0);
    return evaluateUtf8(password.utf8(), password.size());
}

QVPasswordStrength::Result QVPasswordStrength::evaluate(const QString& password) const
{
    QByteArray utf8 = password.toUtf8();
    Result result = evaluateUtf8(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // Wipes only the UTF-8 copy made here; the caller's string is untouched.
    wipe(utf8);
    return result;
}

QVPasswordStrength::Result QVPasswordStrength::evaluateUtf8(const char* utf8, std::size_t bytes) const
{
    Result result;
    ZxcMatch_t* info = nullptr;
    // The text must end in a zero byte, because the length is not passed. The call also allocates
    // the match list, which stays ours until ZxcvbnFreeInfo().
    result.entropyBits = ZxcvbnMatch(utf8, nullptr, &info);
    result.score = bytes == 0 ? 0 : scoreForEntropy(result.entropyBits);

    // Positions are byte offsets into the UTF-8 text. The longest recognised pattern is what makes the
    // password guessable: name that one.
    const ZxcMatch_t* longest = nullptr;
    for (const ZxcMatch_t* match = info; match; match = match->Next) {
        // zxcvbn adds MULTIPLE_MATCH to the type of a repeated part; the remainder is the plain
        // type. The types skipped next name no pattern that could be explained to the user.
        const int type = match->Type % MULTIPLE_MATCH;
        if (type == NON_MATCH || type == BRUTE_MATCH || type == LONG_PWD_MATCH)
            continue;
        // Strictly longer, so of two equally long patterns the earlier one is named.
        if (!longest || match->Length > longest->Length)
            longest = match;
    }
    PatternFeedback feedback;
    // Must run before the list is freed, since longest points into it; the feedback holds its own
    // strings. A word match beginning at 0 with length 8 in an 8-byte password counts as the whole
    // password.
    if (longest)
        feedback = feedbackFor(longest->Type % MULTIPLE_MATCH,
                               longest->Begin == 0 && static_cast<std::size_t>(longest->Length) == bytes);
    ZxcvbnFreeInfo(info);

    // A strong or empty password keeps its score and entropy but gets no texts.
    if (result.score >= kStrongScore || bytes == 0)
        return result;
    // Reached when no pattern was recognised, so a non-empty password scoring 0 to 3 still gets a
    // warning.
    if (feedback.warning.isEmpty())
        feedback = {L("This password is easy to guess."),
                    {L("Add another word or two. Uncommon words are better.")}};
    result.warning = feedback.warning;
    result.suggestions = feedback.suggestions;
    return result;
}

QVariantMap QVPasswordStrength::strengthOfPassword(const QString& password) const
{
    const Result result = evaluate(password);
    return {{QVPasswordStrengthScoreKey, result.score},
            {QVPasswordStrengthWarningTextKey, result.warning},
            {QVPasswordStrengthSuggestionsKey, result.suggestions}};
}

// The warning comes first and its suggestions follow. An empty password gives an empty list, just
// as a strong one does.
QStringList QVPasswordStrength::weaknessWarnings(const QString& password) const
{
    const Result result = evaluate(password);
    if (result.warning.isEmpty())
        return {};
    return QStringList{result.warning} + result.suggestions;
}

} // namespace rr

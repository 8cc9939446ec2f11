/*
 * Draws random passwords, either single characters from the groups of one type or whole words
 * joined by a separator. generate() picks the path by type; both paths filter out the excluded
 * characters first, report through setSize how much is left, and then draw uniformly from it. The
 * length is clamped when a password is made, not when the object is built.
 */
#include "frameworks/QVPasswords/QVPasswordGenerator.h"

#include "frameworks/QVPasswords/QVDicewareWordLists.h"
#include "frameworks/QVPasswords/QVPasswordCharacterSets.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSet>
#include <algorithm>
#include <sodium.h>
#include <stdexcept>

namespace rr {

namespace {

// Returns a number from 0 to upperBound - 1 without the bias a plain modulo would bring.
// upperBound must be the size of a non-empty list, as the result is used as an index.
std::uint32_t uniform(qsizetype upperBound)
{
    // sodium_init() answers 1 when the library was already initialised, so only a negative result
    // is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
    return randombytes_uniform(static_cast<std::uint32_t>(upperBound));
}

bool containsAny(const QString& text, const QString& characters)
{
    return std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return characters.contains(c); });
}

// Rejecting whole draws that miss a group keeps every acceptable password equally likely. A
// million tries fail with a chance below e^-30 even for a group of one character at length 4.
constexpr int maximumDraws = 1'000'000;

} // namespace

QVPasswordGenerator::QVPasswordGenerator(int type, int length, bool excludeSimilar, int dicewareLanguage,
                                         const QString& additionalCharsToExclude)
    : m_type(type), m_length(length), m_excludeSimilar(excludeSimilar), m_dicewareLanguage(dicewareLanguage),
      m_additionalExclusions(additionalCharsToExclude)
{
}

int QVPasswordGenerator::minimumLength(int)
{
    return QVPasswordMinimumLength;
}

int QVPasswordGenerator::maximumLength(int type)
{
    return type == QVPasswordGeneratorTypeDiceware ? QVPasswordMaximumLengthDiceware
                                                   : QVPasswordMaximumLengthRandom;
}

// The unit depends on the type: a length of 20 stays 20 characters for type 1 but becomes 10 words
// for type 4, and a length of 2 becomes 4 for either.
int QVPasswordGenerator::clampedLength(int type, int length)
{
    return std::clamp(length, minimumLength(type), maximumLength(type));
}

QString QVPasswordGenerator::generate() const
{
    int setSize = 0;
    const QString password =
        m_type == QVPasswordGeneratorTypeDiceware ? generateWords(&setSize) : generateCharacters(&setSize);
    // The posted length is the clamped one that was really used, not the one asked for.
    if (!password.isNull())
        postGenerated(clampedLength(m_type, m_length), setSize);
    return password;
}

QString QVPasswordGenerator::excludedCharacters(const QString& omitted) const
{
    return (m_excludeSimilar ? omitted : QString()) + m_additionalExclusions;
}

QString QVPasswordGenerator::generateCharacters(int* setSize) const
{
    const auto& table = QVPasswordCharacterSets::table();
    // Types count from 1 while the table counts from 0; an empty table therefore makes every
    // character type fail here.
    if (m_type < 1 || m_type > table.size())
        return {};
    const QVPasswordCharacterSet& set = table.at(m_type - 1);
    const QString excluded = excludedCharacters(set.omitted);

    // A character listed in two groups is drawn from the first only.
    QString alphabet;
    QStringList groups;
    for (const QString& group : set.groups) {
        QString kept;
        for (QChar c : group) {
            // Repeats would make a character more likely than the others. Groups "abc" and "cd1"
            // become "abc" and "d1", which gives the alphabet "abcd1" and a set size of 5.
            if (!excluded.contains(c) && !alphabet.contains(c) && !kept.contains(c))
                kept.append(c);
        }
        // A group emptied by the exclusions is dropped; if it stayed, no draw could ever satisfy
        // it.
        if (!kept.isEmpty()) {
            groups.append(kept);
            alphabet.append(kept);
        }
    }
    if (alphabet.isEmpty())
        return {};
    *setSize = int(alphabet.size());

    const int length = clampedLength(m_type, m_length);
    // Five groups cannot all appear in four characters, so in such a case the first draw is
    // accepted as it is.
    const bool requireEachGroup = groups.size() <= length;
    QString password(length, QChar());
    for (int draw = 0; draw < maximumDraws; ++draw) {
        for (int i = 0; i < length; ++i)
            password[i] = alphabet.at(uniform(alphabet.size()));
        const bool hasEachGroup = std::all_of(groups.cbegin(), groups.cend(), [&](const QString& group) {
            return containsAny(password, group);
        });
        if (hasEachGroup || !requireEachGroup)
            return password;
    }
    return {};
}

QString QVPasswordGenerator::generateWords(int* setSize) const
{
    const auto& table = QVPasswordCharacterSets::table();
    // Words can be drawn without the character-set table; only the list of similar characters is
    // then missing.
    const QString omitted = m_type <= table.size() ? table.at(m_type - 1).omitted : QString();
    const QString excluded = excludedCharacters(omitted);

    const QStringList* words = &QVDicewareWordLists::words(m_dicewareLanguage);
    // An unknown language tag, or a list that could not be loaded, falls back to English.
    if (words->isEmpty())
        words = &QVDicewareWordLists::words(QVDicewareWordLists::QVDicewareLanguageEnglish);
    QStringList candidates;
    for (const QString& word : *words) {
        // A word is dropped whole when it holds an excluded character, since altering it would
        // leave something that is not in the list.
        if (!containsAny(word, excluded))
            candidates.append(word);
    }
    if (candidates.isEmpty())
        return {};
    *setSize = int(candidates.size());

    QString separator;
    // With the default "-" excluded, the first two choices fail and " " is taken if it is allowed.
    for (const QString& choice :
         {m_separator, QStringLiteral("-"), QStringLiteral(" "), QStringLiteral("."), QStringLiteral("_")}) {
        if (m_separator.isEmpty())
            break;
        if (!containsAny(choice, excluded)) {
            separator = choice;
            break;
        }
    }

    QStringList drawn;
    const int count = clampedLength(m_type, m_length);
    // Each draw is independent, so a word may occur more than once.
    for (int i = 0; i < count; ++i)
        drawn.append(candidates.at(uniform(candidates.size())));
    return drawn.join(separator);
}

void QVPasswordGenerator::postGenerated(int length, int setSize) const
{
    if (!m_dispatchNotification)
        return;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(QVPasswordGeneratedNotification), this,
                                             {{QVPasswordGeneratedLengthKey, length},
                                              {QVPasswordGeneratedSetSizeKey, setSize},
                                              {QVPasswordGeneratedExcludeKey, m_excludeSimilar},
                                              {QVPasswordGeneratedTypeKey, m_type}});
}

} // namespace rr

/*
 * Turns the 32-byte sync key into four lines of five made-up words and back, and stores a scanned
 * key in the vault. The word list is built once from consonants and vowels, and a word's position
 * in it is its digit. Validation and decoding both go through lineValue, so a group that passes
 * the check can also be decoded. Storing does not involve the words: it needs an unlocked vault
 * and refuses to replace a different key.
 */
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <QCoreApplication>
#include <QHash>
#include <array>
#include <cstdint>

namespace rr::QVSessionSyncKeyHelper {

namespace {

constexpr std::size_t kKeyBytes = kLineCount * 8;
// The order of the letters here and below fixes the order of the words, and so their digits.
// Moving or replacing a letter would make lists already written down decode to another key or to
// none.
constexpr std::string_view kConsonants = "bcdfghjklmnprstvwz"; // 18
constexpr std::string_view kVowels = "aeiou";

QString tr(const char* text)
{
    return QCoreApplication::translate("QVSessionSyncKeyHelper", text);
}

// Consonant, vowel, consonant, vowel, then a check consonant: the sum of the four letters' indexes
// modulo 18. Changing any one letter changes the sum, so the result is no word of the list.
QStringList makeWordList()
{
    QStringList words;
    words.reserve(kWordListBase);
    const int consonants = int(kConsonants.size());
    const int vowels = int(kVowels.size());
    for (int c1 = 0; c1 < consonants; ++c1) {
        for (int v1 = 0; v1 < vowels; ++v1) {
            for (int c2 = 0; c2 < consonants; ++c2) {
                for (int v2 = 0; v2 < vowels; ++v2) {
                    // The four loops could make 18 * 5 * 18 * 5 = 8100 words, so they stop as soon
                    // as the 7776 digits of the base are covered.
                    if (words.size() == kWordListBase) {
                        return words;
                    }
                    // The first word is "babab" (indexes 0, 0, 0, 0, sum 0) and the second "babec"
                    // (sum 1). One wrong vowel moves the sum by at most 4 and one wrong consonant
                    // by at most 17, never by a full 18, so the check letter stops fitting.
                    const int check = (c1 + v1 + c2 + v2) % consonants;
                    const char word[] = {kConsonants[c1], kVowels[v1], kConsonants[c2], kVowels[v2],
                                         kConsonants[check]};
                    words.append(QString::fromLatin1(word, sizeof word));
                }
            }
        }
    }
    return words;
}

const QHash<QString, int>& wordIndexes()
{
    static const QHash<QString, int> indexes = [] {
        QHash<QString, int> map;
        const QStringList& words = rescueWordList();
        for (int i = 0; i < words.size(); ++i) {
            map.insert(words.at(i), i);
        }
        return map;
    }();
    return indexes;
}

// The line's number, when all five words are list words below `base` and it fits eight bytes.
std::optional<std::uint64_t> lineValue(const QStringList& words, int base)
{
    if (words.size() != kWordsPerLine || base < 2 || base > kWordListBase) {
        return std::nullopt;
    }
    // Five digits reach 7776^5 - 1, about 2.8e19, while 64 bits end at about 1.8e19. A 64-bit sum
    // would wrap and pass an invalid group off as other key bytes; 128 bits keep the excess for
    // the test after the loop.
    unsigned __int128 value = 0;
    for (const QString& word : words) {
        const int digit = indexOfWord(word);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * unsigned(base) + unsigned(digit);
    }
    if (value > UINT64_MAX) {
        return std::nullopt;
    }
    return std::uint64_t(value);
}

} // namespace

const QStringList& rescueWordList()
{
    static const QStringList words = makeWordList();
    return words;
}

int indexOfWord(const QString& word)
{
    return wordIndexes().value(word.trimmed().toLower(), -1);
}

std::optional<WordList> wordListFromData(const SecureBytes& keyData, Error* error)
{
    if (keyData.size() != kKeyBytes) {
        if (error) {
            *error =
                Error(kErrorDomain, ErrorWrongKeySize, tr("The Sync Key cannot be written as a word list."),
                      tr("The key has an unexpected length."));
        }
        return std::nullopt;
    }
    const QStringList& words = rescueWordList();
    WordList lines;
    for (int line = 0; line < kLineCount; ++line) {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = (value << 8) | keyData.data()[line * 8 + i];
        }
        std::array<int, kWordsPerLine> digits{};
        // Division yields the lowest digit first, so the array is filled from its end. Six zero
        // bytes followed by 0x1E 0x61 make 7777, which gives the digits 0, 0, 0, 1, 1. Nothing is
        // left over after five digits, because 7776^5 is larger than 2^64.
        for (int i = kWordsPerLine - 1; i >= 0; --i) {
            digits[i] = int(value % kWordListBase);
            value /= kWordListBase;
        }
        QStringList lineWords;
        for (int digit : digits) {
            lineWords.append(words.at(digit));
        }
        lines.append(lineWords);
    }
    return lines;
}

QList<int> invalidLines(const WordList& lines)
{
    QList<int> invalid;
    for (int line = 0; line < kLineCount; ++line) {
        // Lines after the fourth are not looked at here, which is why dataFromWordList also
        // compares the number of lines.
        if (line >= lines.size() || !isValidWordGroup(lines.at(line))) {
            invalid.append(line + 1);
        }
    }
    return invalid;
}

std::optional<SecureBytes> dataFromWordList(const WordList& lines, Error* error)
{
    const QList<int> invalid = invalidLines(lines);
    if (!invalid.isEmpty() || lines.size() != kLineCount) {
        if (error) {
            QStringList messages;
            QVariantList numbers;
            for (int line : invalid) {
                messages.append(tr("Invalid word group on line: %1").arg(line));
                numbers.append(line);
            }
            if (messages.isEmpty()) {
                messages.append(tr("The word list has more than %1 lines.").arg(kLineCount));
            }
            *error = Error(kErrorDomain, ErrorInvalidWordGroup, messages.join(QLatin1Char('\n')),
                           tr("Check the words against the list you wrote down."),
                           {{QStringLiteral("invalidLines"), numbers}});
        }
        return std::nullopt;
    }
    SecureBytes key(kKeyBytes);
    for (int line = 0; line < kLineCount; ++line) {
        // The value is present: invalidLines has already run the same check on this line with the
        // same base. Its bytes are written back highest first, the order in which wordListFromData
        // read them.
        std::uint64_t value = *lineValue(lines.at(line), kWordListBase);
        for (int i = 7; i >= 0; --i) {
            key.data()[line * 8 + i] = std::uint8_t(value & 0xff);
            value >>= 8;
        }
    }
    return key;
}

bool isValidWordGroup(const QStringList& words, int base)
{
    return lineValue(words, base).has_value();
}

SecureBytes generateSyncKey()
{
    return SecureBytes::random(QVSyncSeal::kSyncKeyBytes);
}

bool syncKeyExists(VeilDBManager& manager)
{
    // The lock test comes first so that the engine is not asked for a key while the database is
    // locked.
    return manager.isDatabaseUnlocked() && QVSyncEngine(manager).hasSyncKey();
}

bool setSyncKeyUsingScanResult(VeilDBManager& manager, const LCSyncKeyScanResult& result, Error* error)
{
    const auto fail = [error](int code, const char* description, const QString& reason) {
        if (error)
            *error = Error(kOnBoardErrorDomain, code, tr(description), reason);
        return false;
    };
    if (result.syncKey.size() != QVSyncSeal::kSyncKeyBytes)
        return fail(OnBoardErrorFailed, "Unable to store the Sync Key", tr("The Sync Key is not valid."));
    if (!manager.isDatabaseUnlocked())
        return fail(OnBoardErrorFailed, "Unable to store the Sync Key", tr("The vault is locked."));
    try {
        QVSyncEngine engine(manager);
        const SecureBytes stored = engine.syncKey();
        // A stored value of any other length does not count as an existing key and is replaced. An
        // equal key passes this test and is simply written again.
        if (stored.size() == QVSyncSeal::kSyncKeyBytes && !stored.equals(result.syncKey))
            return fail(OnBoardErrorDifferentKeyExists, "A different Sync Key already exists",
                        tr("This vault already has another Sync Key. Overwrite it to use the new one; "
                           "the record of earlier syncs is then removed."));
        engine.setSyncKey(result.syncKey);
    } catch (const DatabaseException& exception) {
        return fail(OnBoardErrorFailed, "Unable to store the Sync Key", QString::fromUtf8(exception.what()));
    }
    return true;
}

} // namespace rr::QVSessionSyncKeyHelper

/*
 * Checks the ways a 32-byte sync key leaves one device and reaches another: as twenty words, as
 * two encrypted URL strings, as a saved file and as scanned codes. The encryption tests and the
 * file tests share one lazily made result, whose two strings are joined, altered, swapped or saved
 * and then decrypted again. Refusals are compared by error code, and a helper confirms that a
 * failed decryption leaves no key in the object. The scan collector is fed short made-up strings,
 * since it joins halves without decrypting them. The last test covers the word lookup that accepts
 * typed rescue words.
 */
#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/QVSyncKeyScanCollector.h"
#include "frameworks/CoreRurureru/QVTokenChecker.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace rr;
namespace Helper = QVSessionSyncKeyHelper;
using CryptInfo = QVSessionSyncKeyCryptInfo;

namespace {

// Repeats the pattern until the key is full. Five bytes in a 32-byte key start again at index 5,
// and the last byte, index 31, takes pattern element 31 % 5 = 1. The pattern must not be empty,
// because its size is the divisor.
SecureBytes bytesOf(std::initializer_list<std::uint8_t> pattern, std::size_t size = 32)
{
    SecureBytes key(size);
    std::size_t i = 0;
    for (std::uint8_t& byte : key.span()) {
        byte = std::data(pattern)[i++ % pattern.size()];
    }
    return key;
}

SecureString password(const char* text)
{
    return SecureString::fromUtf8(text);
}

// One encryption for the whole suite: each one costs a full Argon2id run.
struct Encrypted {
    SecureBytes key = SecureBytes::random(32);
    QByteArray authorizationId = QByteArrayLiteral("device-authorization-7");
    QStringList strings;
};

const Encrypted& encrypted()
{
    // The lambda runs on the first call and later calls return the same object. Tests can
    // therefore compare strings with one another, although a second encryption would give
    // different ones. A failed encryption is reported in whichever test asks first.
    static const Encrypted once = [] {
        Encrypted e;
        CryptInfo info;
        info.setVersion(CryptInfo::kVersionNumber);
        info.setKey(password("correct horse"));
        info.setDecryptedSyncKeyData(e.key);
        info.setDecryptedAuthorizationIdData(e.authorizationId);
        Error error;
        EXPECT_TRUE(info.encrypt(&error)) << error.localizedDescription().toStdString();
        e.strings = info.qrURLStrings();
        return e;
    }();
    return once;
}

QString joined()
{
    // The result is dereferenced unchecked, so this relies on the shared encryption having
    // produced two halves that belong together.
    return *CryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(encrypted().strings);
}

// Decrypts and checks that a refusal leaves no key behind.
int decryptError(const QString& transfer, const char* pass = "correct horse")
{
    CryptInfo info = CryptInfo::inputInfoFromURLString(transfer);
    info.setKey(password(pass));
    Error error;
    const bool ok = info.decrypt(&error);
    if (ok) {
        // Zero stands for success, which lets callers compare a single number with either outcome.
        return 0;
    }
    EXPECT_FALSE(info.success());
    EXPECT_TRUE(info.decryptedSyncKeyData().isEmpty());
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(error.domain(), CryptInfo::kErrorDomain);
    return error.code();
}

// Changes every query item of that name. A joined transfer repeats items such as v and i for each
// half, so both copies change alike and the halves still agree with each other. An empty value
// keeps the item but leaves it blank.
QString replaceItem(const QString& transfer, const QString& name, const QString& value)
{
    QUrl url(transfer);
    QUrlQuery query(url);
    auto items = query.queryItems();
    for (auto& item : items) {
        if (item.first == name) {
            item.second = value;
        }
    }
    query.setQueryItems(items);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

TEST(RescueWordList, EveryOneLetterSlipGivesNoWordOfTheList)
{
    const QStringList& words = Helper::rescueWordList();
    ASSERT_EQ(words.size(), Helper::kWordListBase);
    // A set drops duplicates, so equal sizes prove that no word is listed twice; a repeated word
    // would make the way back from word to number ambiguous.
    const QSet<QString> set(words.begin(), words.end());
    EXPECT_EQ(set.size(), words.size());
    for (const QString& word : words) {
        for (int position = 0; position < word.size(); ++position) {
            // Tries all 26 letters at each position, including the one already there, which gives
            // the word itself and is skipped below. This property lets a single mistyped letter be
            // noticed instead of being read as another word.
            for (char letter = 'a'; letter <= 'z'; ++letter) {
                QString slip = word;
                slip[position] = QLatin1Char(letter);
                if (slip != word) {
                    ASSERT_FALSE(set.contains(slip)) << word.toStdString() << " -> " << slip.toStdString();
                }
            }
        }
    }
}

TEST(RescueWordList, KeysRoundTripThroughTwentyWords)
{
    // All zeros and all ones are the smallest and largest numbers a line can hold, where lost
    // leading zeros or an overflow would show. The mixed pattern and a random key cover the range
    // between.
    const SecureBytes keys[] = {bytesOf({0}), bytesOf({0xff}), bytesOf({0x01, 0x80, 0x7f, 0xfe, 0x00}),
                                SecureBytes::random(32)};
    for (const SecureBytes& key : keys) {
        const auto lines = Helper::wordListFromData(key);
        ASSERT_TRUE(lines);
        // Each of the four lines carries 8 of the 32 bytes. Five words from a list of 7776 give
        // 7776^5, about 2.84e19 combinations, just above the 1.84e19 values of eight bytes, so
        // four words would not be enough.
        ASSERT_EQ(lines->size(), 4);
        for (const QStringList& line : *lines) {
            ASSERT_EQ(line.size(), 5);
            EXPECT_TRUE(Helper::isValidWordGroup(line, 7776));
        }
        // The user may type in capitals or leave spaces around a word.
        Helper::WordList typed = *lines;
        typed[2][1] = QLatin1Char(' ') + typed[2][1].toUpper();
        const auto back = Helper::dataFromWordList(typed);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->equals(key));
    }
    Error error;
    EXPECT_FALSE(Helper::wordListFromData(SecureBytes::random(16), &error));
    EXPECT_EQ(error.code(), Helper::ErrorWrongKeySize);
}

TEST(RescueWordList, SubmitNamesEveryBadLineAndGivesNoKey)
{
    const auto lines = *Helper::wordListFromData(SecureBytes::random(32));
    Helper::WordList typed = lines;
    // The replacement depends on the present letter so that the word really changes: a word
    // starting with b gets c, any other gets b. By the one-letter property tested above, the
    // result is not in the list.
    typed[1][3][0] =
        typed[1][3][0] == QLatin1Char('b') ? QLatin1Char('c') : QLatin1Char('b'); // one letter wrong
    typed[3].removeLast();                                                        // a word missing
    Error error;
    EXPECT_FALSE(Helper::dataFromWordList(typed, &error));
    EXPECT_EQ(error.code(), Helper::ErrorInvalidWordGroup);
    // Lines are counted from 1 for the user, so indexes 1 and 3 are reported as 2 and 4, and both
    // appear in one message instead of the first alone.
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Invalid word group on line: 2\nInvalid word group on line: 4"));
    EXPECT_EQ(Helper::invalidLines(typed), (QList<int>{2, 4}));

    // List words whose number does not fit the line's eight bytes: the group check refuses them.
    const QString last = Helper::rescueWordList().last();
    typed = lines;
    // The last word has index 7775, so five of them make 7776^5 - 1, the largest number five words
    // can express and well above 2^64 - 1.
    typed[0] = QStringList{last, last, last, last, last};
    EXPECT_FALSE(Helper::isValidWordGroup(typed[0]));
    EXPECT_EQ(Helper::invalidLines(typed), QList<int>{1});
    // A line that is absent counts as invalid under its own number, here 4. A fifth line is
    // refused as well, even though each line is good by itself.
    EXPECT_EQ(Helper::invalidLines(Helper::WordList{lines[0], lines[1], lines[2]}), QList<int>{4});
    EXPECT_FALSE(Helper::dataFromWordList(lines + Helper::WordList{lines[0]}));
}

TEST(SyncKeyCryptInfo, HalvesJoinedInEitherOrderGiveTheKeyBack)
{
    const Encrypted& e = encrypted();
    ASSERT_EQ(e.strings.size(), 2);
    EXPECT_EQ(CryptInfo::transferKind(e.strings[0]), QStringLiteral("q"));
    EXPECT_EQ(CryptInfo::transferKind(e.strings[1]), QStringLiteral("r"));
    // Joining sorts the halves, so the order in which they were obtained has no effect on the
    // resulting string.
    const QString reversed =
        *CryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams({e.strings[1], e.strings[0]});
    EXPECT_EQ(reversed, joined());
    EXPECT_EQ(CryptInfo::transferKind(reversed), QStringLiteral("qr"));
    EXPECT_TRUE(reversed.startsWith(QStringLiteral("//qr?v=1&i=")));
    EXPECT_FALSE(reversed.contains(QStringLiteral("horse")));

    CryptInfo info = CryptInfo::inputInfoFromURLString(reversed);
    info.setKey(password("correct horse"));
    ASSERT_TRUE(info.decrypt());
    EXPECT_TRUE(info.success());
    EXPECT_TRUE(info.decryptedSyncKeyData().equals(e.key));
    EXPECT_EQ(info.decryptedAuthorizationIdData(), e.authorizationId);

    // The whole key in one code opens the same way.
    QString whole = reversed;
    // The five characters replaced are "//qr?", the start of the joined form; the query behind
    // them stays untouched and still holds the items of both halves.
    whole.replace(0, 5, QStringLiteral("rurureru-synckey://rescuecode?"));
    QUrlQuery query{QUrl(whole)};
    const auto items = query.queryItems();
    EXPECT_EQ(decryptError(whole), CryptInfo::ErrorDamaged); // two halves' items under a one-code host
    // Builds the items of a one-code transfer: the c pieces are concatenated in their order, first
    // half before second, and of every other name the first copy is kept. Swapping the pieces
    // would give a different ciphertext.
    QList<QPair<QString, QString>> single;
    QString cipher;
    for (const auto& item : items) {
        if (item.first == QLatin1String("c")) {
            cipher += item.second;
        } else if (!std::any_of(single.begin(), single.end(),
                                [&](const auto& s) { return s.first == item.first; })) {
            single.append(item);
        }
    }
    single.append({QStringLiteral("c"), cipher});
    query.setQueryItems(single);
    QUrl url(whole);
    url.setQuery(query);
    EXPECT_EQ(decryptError(url.toString(QUrl::FullyEncoded)), 0);
}

TEST(SyncKeyCryptInfo, RefusalsCarryTheirCode)
{
    const Encrypted& e = encrypted();
    const QString transfer = joined();
    QString altered = transfer;
    // The last c= belongs to the second half. Adding 5 skips those two characters and three more,
    // so the fourth character of the ciphertext is changed. A and B are both valid base64, so the
    // text still decodes and the refusal has to come from decryption.
    const qsizetype at = altered.lastIndexOf(QStringLiteral("c=")) + 5;
    altered[at] = altered[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    // Same password and same key as the shared encryption, so whatever differs between the two
    // results comes from the values made anew on each run.
    CryptInfo other;
    other.setKey(password("correct horse"));
    other.setDecryptedSyncKeyData(e.key);
    ASSERT_TRUE(other.encrypt());
    EXPECT_NE(other.qrURLStrings(), e.strings); // a fresh salt, nonce and id every time
    const QString mixed = *CryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(
        {e.strings[0], other.qrURLStrings()[1]});

    // Each row departs from a good transfer in one respect. A wrong password and an altered
    // ciphertext share one code, while unreadable or absent items, unfit halves and unaccepted
    // parameters have their own. The cost rows show that m and t taken from the string are held to
    // limits: lower values are refused, and so is 99999999999, which exceeds 32 bits.
    const struct {
        const char* name;
        QString transfer;
        const char* password;
        int code;
    } cases[] = {
        {"wrong password", transfer, "correct hors", CryptInfo::ErrorWrongPassword},
        {"empty password", transfer, "", CryptInfo::ErrorWrongPassword},
        {"altered ciphertext", altered, "correct horse", CryptInfo::ErrorWrongPassword},
        {"halves of two encryptions", mixed, "correct horse", CryptInfo::ErrorMismatchedHalves},
        {"first half alone", e.strings[0], "correct horse", CryptInfo::ErrorIncomplete},
        {"not a transfer string", QStringLiteral("https://example.com/?c=1"), "correct horse",
         CryptInfo::ErrorDamaged},
        {"no salt", replaceItem(transfer, QStringLiteral("s"), QString()), "correct horse",
         CryptInfo::ErrorDamaged},
        {"bad base64", replaceItem(transfer, QStringLiteral("n"), QStringLiteral("%%%")), "correct horse",
         CryptInfo::ErrorDamaged},
        {"weakened memory cost", replaceItem(transfer, QStringLiteral("m"), QStringLiteral("8192")),
         "correct horse", CryptInfo::ErrorUnsupported},
        {"weakened time cost", replaceItem(transfer, QStringLiteral("t"), QStringLiteral("1")),
         "correct horse", CryptInfo::ErrorUnsupported},
        {"memory cost too high", replaceItem(transfer, QStringLiteral("m"), QStringLiteral("99999999999")),
         "correct horse", CryptInfo::ErrorUnsupported},
        {"later version", replaceItem(transfer, QStringLiteral("v"), QStringLiteral("2")), "correct horse",
         CryptInfo::ErrorUnsupported},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decryptError(c.transfer, c.password), c.code) << c.name;
    }

    // A password without key data is not enough to encrypt; the call fails and leaves no strings
    // that could be shown or saved.
    CryptInfo nothing;
    nothing.setKey(password("pw"));
    Error error;
    EXPECT_FALSE(nothing.encrypt(&error));
    EXPECT_EQ(error.code(), CryptInfo::ErrorEncryptionFailed);
    EXPECT_TRUE(nothing.qrURLStrings().isEmpty());
}

TEST(SyncKeyFile, SavedFileOpensToTheKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rurureru.synckey"));
    ASSERT_TRUE(QVSyncKeyFile::save(path, encrypted().strings));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is the two strings with one line feed between them and none at the end.
    EXPECT_EQ(file.readAll(), encrypted().strings.join(QLatin1Char('\n')).toUtf8());

    Error error;
    const auto transfer = QVSyncKeyFile::readTransferString(path, &error);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(*transfer, joined());
    CryptInfo info = CryptInfo::inputInfoFromURLString(*transfer);
    info.setKey(password("correct horse"));
    ASSERT_TRUE(info.decrypt());
    EXPECT_TRUE(info.decryptedSyncKeyData().equals(encrypted().key));
    EXPECT_EQ(decryptError(*transfer, "wrong"), CryptInfo::ErrorWrongPassword);
}

TEST(SyncKeyFile, OnlyOneOrTwoLinesOfOursAreAccepted)
{
    const QStringList& s = encrypted().strings;
    // Acceptance depends on content as well as line count: one line passes when it is the joined
    // form but not when it is a lone half, and two lines pass in either order but not when they
    // repeat one half. A final line feed is enough for a refusal.
    const struct {
        const char* name;
        QByteArray contents;
        bool accepted;
    } cases[] = {
        {"two lines", QVSyncKeyFile::contents(s), true},
        {"two lines swapped", QVSyncKeyFile::contents({s[1], s[0]}), true},
        {"one joined line", joined().toUtf8(), true},
        {"trailing line feed", QVSyncKeyFile::contents(s) + '\n', false},
        {"one half", s[0].toUtf8(), false},
        {"same half twice", QVSyncKeyFile::contents({s[0], s[0]}), false},
        {"three lines", QVSyncKeyFile::contents({s[0], s[1], s[1]}), false},
        {"empty", QByteArray(), false},
        {"other text", QByteArrayLiteral("hello\nworld"), false},
    };
    for (const auto& c : cases) {
        Error error;
        const auto transfer = QVSyncKeyFile::transferStringFromContents(c.contents, &error);
        EXPECT_EQ(transfer.has_value(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(error.code(), QVSyncKeyFile::ErrorFormat) << c.name;
        }
    }

    QTemporaryDir dir;
    Error error;
    EXPECT_FALSE(QVSyncKeyFile::readTransferString(dir.filePath(QStringLiteral("missing.synckey")), &error));
    EXPECT_EQ(error.code(), QVSyncKeyFile::ErrorRead);
    const QString big = dir.filePath(QStringLiteral("big.synckey"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These 102400 bytes can be read, so the refusal is reported as a format error, unlike the
    // missing file above, which is a read error.
    file.write(QByteArray(100 * 1024, 'a'));
    file.close();
    EXPECT_FALSE(QVSyncKeyFile::readTransferString(big, &error));
    EXPECT_EQ(error.code(), QVSyncKeyFile::ErrorFormat);

    // A save that cannot be done leaves nothing and says why.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/Rurureru.synckey"));
    EXPECT_FALSE(QVSyncKeyFile::save(nowhere, s, &error));
    EXPECT_EQ(error.code(), QVSyncKeyFile::ErrorWrite);
    EXPECT_FALSE(QFile::exists(nowhere));
    // A lone half is refused before it can become a file that would never open.
    EXPECT_FALSE(QVSyncKeyFile::save(dir.filePath(QStringLiteral("one.synckey")), {s[0]}, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("one.synckey"))));
}

TEST(SyncKeyScanCollector, HalvesInEitherOrderOrOneWholeCodeCompleteTheKey)
{
    // Both halves carry the same i, which marks them as belonging together, and differ in c so
    // that their order in the joined string can be seen.
    const QString first = QStringLiteral("rurureru-synckey://q?v=1&i=x&c=AAA");
    const QString second = QStringLiteral("rurureru-synckey://r?v=1&i=x&c=BBB");
    const QString whole = QStringLiteral("rurureru-synckey://rescuecode?v=1&c=CCC");
    const QString joinedHalves = QStringLiteral("//qr?v=1&i=x&c=AAA&v=1&i=x&c=BBB");

    QVSyncKeyScanCollector scan;
    scan.addScannedCodes({QStringLiteral("https://example.com/menu")}); // someone else's code
    // A foreign code neither completes the key nor produces a hint, so scanning goes on as if it
    // had not been seen.
    EXPECT_FALSE(scan.completeString());
    EXPECT_TRUE(scan.hint().isEmpty());
    scan.addScannedCodes({second});
    EXPECT_EQ(scan.hint(), QStringLiteral("QR Code 2 scanned, please scan QR Code 1"));
    scan.addScannedCodes({first});
    EXPECT_EQ(scan.completeString(), joinedHalves);
    EXPECT_TRUE(scan.hint().isEmpty());

    // Halves are held between calls, so each scenario starts with a reset; otherwise the second
    // half from before would complete the key at once.
    scan.reset();
    scan.addScannedCodes({first});
    EXPECT_EQ(scan.hint(), QStringLiteral("QR Code 1 scanned, please scan QR Code 2"));
    scan.addScannedCodes({whole}); // a whole code completes the key whatever halves are held
    EXPECT_EQ(scan.completeString(), whole);

    scan.reset();
    scan.addScannedCodes({second, first}); // both in one frame
    EXPECT_EQ(scan.completeString(), joinedHalves);
}

TEST(SyncKeyScanCollector, FramesWithinTheIntervalAreNotExamined)
{
    QVSyncKeyScanCollector scan;
    // The first frame is examined whatever its time. Refused frames do not restart the interval:
    // 100.2 passes although 100.19 was refused just before, because it is 0.2 after 100.0. Then
    // 100.3 is 0.1 after 100.2 and fails, and 100.45 is 0.25 after it and passes.
    EXPECT_TRUE(scan.shouldExamineFrame(100.0));
    EXPECT_FALSE(scan.shouldExamineFrame(100.1));
    EXPECT_FALSE(scan.shouldExamineFrame(100.19));
    EXPECT_TRUE(scan.shouldExamineFrame(100.2));
    EXPECT_FALSE(scan.shouldExamineFrame(100.3)); // measured from the last examined frame
    EXPECT_TRUE(scan.shouldExamineFrame(100.45));
}

TEST(QVTokenChecker, FieldsAcceptOnlyWhatSomeWordContinues)
{
    QVTokenChecker checker;
    checker.setWordList(
        {QStringLiteral("zebra"), QStringLiteral("café"), QStringLiteral("cab"), QStringLiteral("bado")});
    EXPECT_TRUE(checker.resultsExistForPrefix(QStringLiteral("ca")));
    EXPECT_TRUE(checker.resultsExistForPrefix(QStringLiteral("CAFE"))); // case and accents ignored
    EXPECT_TRUE(checker.resultsExistForPrefix(QString()));
    EXPECT_FALSE(checker.resultsExistForPrefix(QStringLiteral("cx")));
    // No word is as long as this text, so a field that already holds a full word takes no further
    // letter. By contrast, caf below is a good beginning but not yet a token.
    EXPECT_FALSE(checker.resultsExistForPrefix(QStringLiteral("zebras")));
    EXPECT_TRUE(checker.tokenExistsForValue(QStringLiteral("Cafe")));
    EXPECT_FALSE(checker.tokenExistsForValue(QStringLiteral("caf")));
    // Completions keep the order of the given list: café stands before cab there, although the
    // alphabet would put cab first.
    EXPECT_EQ(checker.completionsForPrefix(QStringLiteral("Ca")),
              (QStringList{QStringLiteral("café"), QStringLiteral("cab")}));

    // The shared checker is one object for the whole process, so the list set here stays in place
    // after this test.
    QVTokenChecker::sharedChecker().setWordList(Helper::rescueWordList());
    const auto lines = *Helper::wordListFromData(SecureBytes::random(32));
    for (const QStringList& line : lines) {
        for (const QString& word : line) {
            EXPECT_TRUE(QVTokenChecker::sharedChecker().tokenExistsForValue(word));
        }
    }
}

#pragma once

#include "frameworks/CoreRurureru/LCSyncKeyScanResult.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace rr {

class VeilDBManager;

// The sync key written down by hand: 32 key bytes as four lines of five words. Each line holds
// eight bytes as a five-digit number in base 7776 (one digit a word); a line whose number does not
// fit those eight bytes is not a valid group. The words are made so that no single wrong letter
// gives another word of the list, so a mistyped word is caught before the group check.
namespace QVSessionSyncKeyHelper {

constexpr int kWordListBase = 7776;
constexpr int kLineCount = 4;
constexpr int kWordsPerLine = 5;
inline const QString kErrorDomain = QStringLiteral("QVSessionSyncKeyHelperErrorDomain");
enum ErrorCode { ErrorInvalidWordGroup = 1, ErrorWrongKeySize = 2 };

using WordList = QList<QStringList>;

// The allowed words, in their order (a word's index is its digit).
const QStringList& rescueWordList();
// The digit of a word (ignoring case and surrounding spaces), or -1 for a word not in the list.
int indexOfWord(const QString& word);

// Four lines of five words; nothing (with an error) unless the key is 32 bytes.
std::optional<WordList> wordListFromData(const SecureBytes& keyData, Error* error = nullptr);
// Every line is checked; the error names each line that is not a valid group.
std::optional<SecureBytes> dataFromWordList(const WordList& lines, Error* error = nullptr);
// Five list words whose number in `base` fits eight bytes.
bool isValidWordGroup(const QStringList& words, int base = kWordListBase);
// The lines (1 to 4) that are not valid groups; a missing line counts as invalid.
QList<int> invalidLines(const WordList& lines);

// Storing a collected key in the open vault.
inline const QString kOnBoardErrorDomain = QStringLiteral("QVOnBoardSyncKeyErrorDomain");
enum OnBoardErrorCode {
    OnBoardErrorFailed = 1,
    OnBoardErrorDifferentKeyExists = 2,
    OnBoardErrorStoredButSignInFailed = 3,
};

// New random key bytes (not stored).
SecureBytes generateSyncKey();
bool syncKeyExists(VeilDBManager& manager);
// Stores the result's key. A different key already stored is refused (code 2) and stays; the
// caller deletes it first when the user chose to overwrite it. The same key again succeeds.
bool setSyncKeyUsingScanResult(VeilDBManager& manager, const LCSyncKeyScanResult& result,
                               Error* error = nullptr);

} // namespace QVSessionSyncKeyHelper

} // namespace rr

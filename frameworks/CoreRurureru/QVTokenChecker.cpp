/*
 * Keeps the word list twice: as given, for completions, and folded and sorted, for binary
 * searches. Queries go through the same folding as the words, so both sides compare alike.
 */
#include "frameworks/CoreRurureru/QVTokenChecker.h"

#include <algorithm>

namespace rr {

QVTokenChecker& QVTokenChecker::sharedChecker()
{
    static QVTokenChecker checker;
    return checker;
}

QString QVTokenChecker::folded(const QString& text)
{
    QString result;
    // Decomposition splits a letter from its accent: "É" becomes "E" plus a combining mark, the
    // mark is dropped, and case folding leaves "e".
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            result.append(c);
        }
    }
    return result.toCaseFolded();
}

void QVTokenChecker::setWordList(const QStringList& words)
{
    m_words = words;
    m_sortedFolded.clear();
    m_sortedFolded.reserve(words.size());
    for (const QString& word : words) {
        m_sortedFolded.append(folded(word));
    }
    std::sort(m_sortedFolded.begin(), m_sortedFolded.end());
}

bool QVTokenChecker::resultsExistForPrefix(const QString& prefix) const
{
    const QString key = folded(prefix);
    // Words beginning with the key sort together from the first entry not less than it, so testing
    // that one entry is enough.
    const auto it = std::lower_bound(m_sortedFolded.begin(), m_sortedFolded.end(), key);
    return it != m_sortedFolded.end() && it->startsWith(key);
}

bool QVTokenChecker::tokenExistsForValue(const QString& value) const
{
    const QString key = folded(value);
    return std::binary_search(m_sortedFolded.begin(), m_sortedFolded.end(), key);
}

QStringList QVTokenChecker::completionsForPrefix(const QString& prefix) const
{
    const QString key = folded(prefix);
    QStringList matches;
    for (const QString& word : m_words) {
        if (folded(word).startsWith(key)) {
            matches.append(word);
        }
    }
    return matches;
}

} // namespace rr

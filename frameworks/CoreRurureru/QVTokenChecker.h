#pragma once

#include <QString>
#include <QStringList>

namespace rr {

// Which typed texts a word field may hold: the words of one list, matched ignoring case and
// diacritics, so a field can refuse a letter that no word continues.
class QVTokenChecker {
  public:
    static QVTokenChecker& sharedChecker();

    void setWordList(const QStringList& words);
    // Some word begins with the text (an empty text: the list is not empty).
    bool resultsExistForPrefix(const QString& prefix) const;
    bool tokenExistsForValue(const QString& value) const;
    // The words that begin with the text, in the list's order.
    QStringList completionsForPrefix(const QString& prefix) const;

  private:
    static QString folded(const QString& text);

    QStringList m_words;
    QStringList m_sortedFolded;
};

} // namespace rr

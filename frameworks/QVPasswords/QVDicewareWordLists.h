#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace rr {

// A language of the word-list generator type; the tag is what the generator and the
// language pop-up use.
struct QVDicewareLanguage {
    int tag;
    QString name; // localized
};

namespace QVDicewareWordLists {
inline constexpr int QVDicewareLanguageEnglish = 1;

QList<QVDicewareLanguage> languages();
// The words of a language, read once from the resources; empty for an unknown tag.
const QStringList& words(int language);
// One word a line; a leading dice number and blank lines are skipped, repeats dropped.
QStringList parse(const QByteArray& text);
} // namespace QVDicewareWordLists

} // namespace rr

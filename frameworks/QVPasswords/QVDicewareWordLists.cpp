/*
 * Supplies the word lists that word-based passwords are drawn from. A fixed table ties each
 * language tag to a resource file. languages() lists the table with localized names, while words()
 * looks up a tag, has load() read and parse() its file on first use, and keeps the result for
 * later calls.
 */
#include "frameworks/QVPasswords/QVDicewareWordLists.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QSet>
#include <map>
#include <mutex>

namespace rr::QVDicewareWordLists {

namespace {

struct ListFile {
    int tag;
    const char* name;
    const char* resource;
};

constexpr ListFile listFiles[] = {
    {QVDicewareLanguageEnglish, "English", ":/passwords/diceware/wordlist_en_eff.txt"},
    {2, "German", ":/passwords/diceware/wordlist_de.txt"},
    {3, "Portuguese (Brazil)", ":/passwords/diceware/wordlist_pt-br.txt"},
};

QStringList load(const char* resource)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly)) {
        QVLog(QStringLiteral("Unable to load the word list %1").arg(QString::fromLatin1(resource)));
        return {};
    }
    return parse(file.readAll());
}

} // namespace

QList<QVDicewareLanguage> languages()
{
    QList<QVDicewareLanguage> result;
    for (const ListFile& list : listFiles)
        result.append({list.tag, L(list.name)});
    return result;
}

const QStringList& words(int language)
{
    static std::mutex mutex;
    static std::map<int, QStringList> loaded;
    static const QStringList none;
    // Held during the load as well, so two threads cannot both read a list. The returned reference
    // outlives the lock because a std::map never moves its values and nothing is erased here.
    std::lock_guard lock(mutex);
    for (const ListFile& list : listFiles) {
        if (list.tag != language)
            continue;
        auto found = loaded.find(language);
        // A list that failed to load is kept as empty and not tried again.
        if (found == loaded.end())
            found = loaded.emplace(language, load(list.resource)).first;
        return found->second;
    }
    return none;
}

QStringList parse(const QByteArray& text)
{
    QStringList result;
    QSet<QString> seen;
    for (const QByteArray& rawLine : text.split('\n')) {
        QByteArray line = rawLine.trimmed();
        qsizetype digits = 0;
        while (digits < line.size() && line.at(digits) >= '0' && line.at(digits) <= '9')
            ++digits;
        // Digits count as a dice number only before a space or tab: "11111 abacus" gives digits =
        // 5 and the word "abacus", while "4th" stays whole.
        if (digits > 0 && digits < line.size() && (line.at(digits) == ' ' || line.at(digits) == '\t'))
            line = line.mid(digits).trimmed();
        const QString word = QString::fromUtf8(line);
        if (word.isEmpty() || seen.contains(word))
            continue;
        seen.insert(word);
        result.append(word);
    }
    return result;
}

} // namespace rr::QVDicewareWordLists

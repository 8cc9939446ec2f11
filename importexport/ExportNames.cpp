/*
 * Turns names into single path components and keeps names within one folder distinct. Lengths are
 * measured in UTF-8 bytes, not in QChars, because the limit applies to the encoded name.
 */
#include "importexport/ExportNames.h"

namespace rr {

namespace {

constexpr qsizetype kMaxComponentBytes = 255;

// The extension of a file name: the text after its last dot, unless the dot leads the name.
qsizetype extensionDot(const QString& name)
{
    // A leading dot, as in ".profile", or a trailing one, as in "name.", does not start an
    // extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && dot < name.size() - 1 ? dot : -1;
}

QString cutToBytes(QString text, qsizetype maxBytes)
{
    while (!text.isEmpty() && text.toUtf8().size() > maxBytes) {
        text.chop(1);
        // Removing the low half of a surrogate pair leaves its high half at the end, which must go
        // too or the text would end in half a character.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

QString safePathComponent(const QString& name, const QString& fallback)
{
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name)
        safe += (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u'_') : c;
    if (safe.toUtf8().size() > kMaxComponentBytes) {
        const qsizetype dot = extensionDot(safe);
        const QString extension = dot >= 0 ? safe.mid(dot) : QString();
        // Without an extension dot is -1, and left(-1) returns the whole name, so this branch
        // serves that case too. An extension of 127 bytes or more is not preserved and the name is
        // cut as a whole.
        if (extension.toUtf8().size() < kMaxComponentBytes / 2)
            safe = cutToBytes(safe.left(dot), kMaxComponentBytes - extension.toUtf8().size()) + extension;
        else
            safe = cutToBytes(safe, kMaxComponentBytes);
    }
    if (safe.isEmpty() || safe == u"." || safe == u"..")
        return fallback;
    return safe;
}

QString uniqueName(QSet<QString>& taken, const QString& name, bool isFile)
{
    const qsizetype dot = isFile ? extensionDot(name) : -1;
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    QString candidate = name;
    // The numbers are tried in order from 1, so the result depends on what the set already holds.
    for (qulonglong n = 1; taken.contains(candidate); ++n) {
        candidate = dot >= 0 ? QStringLiteral("%1 %2.%3").arg(stem).arg(n).arg(extension)
                             : QStringLiteral("%1 %2").arg(stem).arg(n);
    }
    taken.insert(candidate);
    return candidate;
}

} // namespace rr

/*
 * Turns dotted version text into a list of numbers, writes that list back as text and compares two
 * lists number by number. Parsing keeps what it read before the first part it cannot use.
 */
#include "frameworks/CoreRurureru/QVAppVersion.h"

#include <QStringList>

namespace rr {

QVAppVersion QVAppVersion::versionWithString(const QString& text)
{
    QVAppVersion version;
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    for (const QString& part : parts) {
        // Leading digits only: a suffix such as "b2" or "-rc1" ends the number.
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits).isDigit() && part.at(digits).unicode() < 128)
            ++digits;
        bool ok = false;
        const quint64 value = part.left(digits).toULongLong(&ok);
        // An empty part, one without leading digits or one too large for 64 bits stops here; if it
        // is the first part, the version stays invalid.
        if (!ok)
            break;
        version.m_components.append(value);
        if (digits != part.size())
            break;
    }
    return version;
}

QString QVAppVersion::string() const
{
    QStringList parts;
    for (quint64 component : m_components)
        parts.append(QString::number(component));
    return parts.join(QLatin1Char('.'));
}

int QVAppVersion::compare(const QVAppVersion& other) const
{
    const qsizetype count = qMax(m_components.size(), other.m_components.size());
    for (qsizetype i = 0; i < count; ++i) {
        // value(i, 0) pads the shorter list: 4.3 against 4.3.1 compares 0 with 1 at the third
        // place and gives -1.
        const quint64 mine = m_components.value(i, 0);
        const quint64 theirs = other.m_components.value(i, 0);
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    return 0;
}

} // namespace rr

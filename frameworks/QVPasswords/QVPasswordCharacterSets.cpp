/*
 * Turns a property list from the application's resources into the table of password types. table()
 * opens the resource once, parse() checks that it holds a list of sets, and characterSetFrom()
 * converts each entry.
 */
#include "frameworks/QVPasswords/QVPasswordCharacterSets.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>
#include <QVariant>

namespace rr {

namespace {

QVPasswordCharacterSet characterSetFrom(const QVariantMap& entry)
{
    QVPasswordCharacterSet set;
    set.name = entry.value(QKPasswordCharacterSetNameKey).toString();
    set.description = entry.value(QKPasswordCharacterSetDescriptionKey).toString();
    set.example = entry.value(QKPasswordCharacterSetExampleKey).toString();
    set.omitted = entry.value(QKPasswordCharacterSetOmittedKey).toString();
    for (const QVariant& group : entry.value(QKPasswordCharacterSetCharactersKey).toList()) {
        // A group without characters could never be represented in a password, so it is not kept.
        if (!group.toString().isEmpty())
            set.groups.append(group.toString());
    }
    return set;
}

} // namespace

namespace QVPasswordCharacterSets {

QList<QVPasswordCharacterSet> parse(const QByteArray& plist, bool* ok)
{
    const QVariant sets = PropertyList::read(plist).toMap().value(QKPasswordCharacterSetsKey);
    const bool valid = sets.typeId() == QMetaType::QVariantList;
    if (ok)
        *ok = valid;
    QList<QVPasswordCharacterSet> table;
    // An entry that is not a dictionary still adds a blank set, so later entries keep their
    // positions and with them their type numbers.
    for (const QVariant& entry : sets.toList())
        table.append(characterSetFrom(entry.toMap()));
    return table;
}

const QList<QVPasswordCharacterSet>& table()
{
    static const QList<QVPasswordCharacterSet> loaded = [] {
        QFile file(QStringLiteral(":/passwords/QKPasswordCharacterSets.plist"));
        // Stays false both when the file does not open and when parse() finds no list, so one
        // warning serves both.
        bool ok = false;
        QList<QVPasswordCharacterSet> sets;
        if (file.open(QIODevice::ReadOnly))
            sets = parse(file.readAll(), &ok);
        if (!ok)
            QVLog("Warning: unable to load QKPasswordCharacterSets.plist");
        return sets;
    }();
    return loaded;
}

} // namespace QVPasswordCharacterSets

} // namespace rr

#include "frameworks/QVPasswords/QVPasswordCharacterSets.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QVariant>
#include <QXmlStreamReader>

namespace rr {

namespace {

// The table uses only dictionaries, arrays and strings of the XML property-list format.
QVariant readValue(QXmlStreamReader& xml);

QVariantMap readDictionary(QXmlStreamReader& xml)
{
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key") {
            xml.raiseError(QStringLiteral("expected a key"));
            return {};
        }
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) {
            xml.raiseError(QStringLiteral("key without a value"));
            return {};
        }
        map.insert(key, readValue(xml));
    }
    return map;
}

QVariant readValue(QXmlStreamReader& xml)
{
    if (xml.name() == u"dict")
        return readDictionary(xml);
    if (xml.name() == u"array") {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(readValue(xml));
        return list;
    }
    if (xml.name() == u"string")
        return xml.readElementText();
    xml.skipCurrentElement();
    return {};
}

QVPasswordCharacterSet characterSetFrom(const QVariantMap& entry)
{
    QVPasswordCharacterSet set;
    set.name = entry.value(QKPasswordCharacterSetNameKey).toString();
    set.description = entry.value(QKPasswordCharacterSetDescriptionKey).toString();
    set.example = entry.value(QKPasswordCharacterSetExampleKey).toString();
    set.omitted = entry.value(QKPasswordCharacterSetOmittedKey).toString();
    for (const QVariant& group : entry.value(QKPasswordCharacterSetCharactersKey).toList()) {
        if (!group.toString().isEmpty())
            set.groups.append(group.toString());
    }
    return set;
}

} // namespace

namespace QVPasswordCharacterSets {

QList<QVPasswordCharacterSet> parse(const QByteArray& plist, bool* ok)
{
    QXmlStreamReader xml(plist);
    QVariantMap root;
    if (xml.readNextStartElement() && xml.name() == u"plist" && xml.readNextStartElement() &&
        xml.name() == u"dict")
        root = readDictionary(xml);
    const QVariant sets = root.value(QKPasswordCharacterSetsKey);
    const bool valid = !xml.hasError() && sets.typeId() == QMetaType::QVariantList;
    if (ok)
        *ok = valid;
    if (!valid)
        return {};
    QList<QVPasswordCharacterSet> table;
    for (const QVariant& entry : sets.toList())
        table.append(characterSetFrom(entry.toMap()));
    return table;
}

const QList<QVPasswordCharacterSet>& table()
{
    static const QList<QVPasswordCharacterSet> loaded = [] {
        QFile file(QStringLiteral(":/passwords/QKPasswordCharacterSets.plist"));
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

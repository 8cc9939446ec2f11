#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace rr {

inline constexpr char QKPasswordCharacterSetsKey[] = "QKPasswordCharacterSets";
inline constexpr char QKPasswordCharacterSetNameKey[] = "QKPasswordCharacterSetNameKey";
inline constexpr char QKPasswordCharacterSetDescriptionKey[] = "QKPasswordCharacterSetDescriptionKey";
inline constexpr char QKPasswordCharacterSetExampleKey[] = "QKPasswordCharacterSetExampleKey";
inline constexpr char QKPasswordCharacterSetCharactersKey[] = "QKPasswordCharacterSetCharactersKey";
inline constexpr char QKPasswordCharacterSetOmittedKey[] = "QKPasswordCharacterSetOmittedKey";

// One generator type of the resource "QKPasswordCharacterSets.plist" (entry n-1 is type n).
struct QVPasswordCharacterSet {
    QString name;
    QString description;
    QString example;
    // The character groups of the type; a password holds at least one of each. Empty for word types.
    QStringList groups;
    // Left out when similar-looking characters are excluded.
    QString omitted;
};

namespace QVPasswordCharacterSets {
// The table from the application's resources, read once; empty when the resource is missing.
const QList<QVPasswordCharacterSet>& table();
// Parses the property list; malformed input gives an empty table and ok = false.
QList<QVPasswordCharacterSet> parse(const QByteArray& plist, bool* ok = nullptr);
} // namespace QVPasswordCharacterSets

} // namespace rr

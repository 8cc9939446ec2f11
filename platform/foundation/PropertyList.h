#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace rr {

// XML property lists. Values map to QVariantMap (dict), QVariantList (array), QString (string),
// qint64 (integer), double (real), bool (true, false), QDateTime in UTC (date), QByteArray (data).
// Readers answer a null QVariant and fill error (naming the line) on malformed input; writers
// refuse values of any other type.
namespace PropertyList {

QVariant read(const QByteArray& xml, Error* error = nullptr);
// A file or a Qt resource (":/...").
QVariant readFromFile(const QString& path, Error* error = nullptr);

// An empty QByteArray on failure.
QByteArray write(const QVariant& value, Error* error = nullptr);
// Atomic: the old file stays whole when anything fails.
bool writeToFile(const QVariant& value, const QString& path, Error* error = nullptr);

// One value as one XML element with no document around it, for embedding in other text.
QString writeElement(const QVariant& value, Error* error = nullptr);
QVariant readElement(const QString& element, Error* error = nullptr);

} // namespace PropertyList

} // namespace rr

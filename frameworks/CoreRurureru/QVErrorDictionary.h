#pragma once

#include "platform/foundation/Error.h"

#include <QVariantMap>

namespace rr {

// An error as a plain dictionary, so that it can be stored in user defaults and compared:
// the sync remembers the last halting error it alerted, across launches.
namespace QVErrorDictionary {
QVariantMap dictionaryForError(const Error& error);
// A null error when the dictionary is not the form dictionaryForError() writes.
Error errorForDictionary(const QVariantMap& dictionary);
} // namespace QVErrorDictionary

} // namespace rr

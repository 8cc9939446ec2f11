#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace rr {

// Whole-file replacement: write a temporary file in the same folder (mode 0600), fsync it,
// rename it over the target and fsync the folder. A failure leaves the old file untouched.
namespace AtomicFile {
bool write(const QString& path, const QByteArray& contents, Error* error = nullptr);
// fsync of a folder, after a rename inside it.
bool syncDirectory(const QString& directory);
// rename(2) followed by a sync of the target's folder.
bool replace(const QString& from, const QString& to, Error* error = nullptr);
} // namespace AtomicFile

} // namespace rr

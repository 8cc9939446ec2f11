#pragma once

#include <QStringList>
#include <optional>

namespace rr {

// The icon file names the icon picker offers (resource "QKIconFilesManifest.plist", key
// "QKIconFilesKey"); none, with a warning in the log, when the resource is missing.
std::optional<QStringList> loadIconManifest();

} // namespace rr

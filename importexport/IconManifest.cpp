/*
 * Looks up the icon manifest resource and returns no list, in which case an importer sets no icons
 * unless setIcons supplied them.
 */
#include "importexport/IconManifest.h"

#include "platform/foundation/Log.h"

#include <QFile>

namespace rr {

std::optional<QStringList> loadIconManifest()
{
    QFile manifest(QStringLiteral(":/QKIconFilesManifest.plist"));
    if (!manifest.exists()) {
        QVLog("Warning: unable to load QKIconFilesManifest.plist");
        return std::nullopt;
    }
    QVLog("Warning: unable to load QKIconFilesManifest.plist");
    return std::nullopt;
}

} // namespace rr

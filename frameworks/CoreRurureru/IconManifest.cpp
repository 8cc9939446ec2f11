/*
 * Reads the icon names from a property list in the application's resources and keeps only the
 * entries that are strings.
 */
#include "frameworks/CoreRurureru/IconManifest.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace rr {

std::optional<QStringList> loadIconManifest()
{
    const QVariant manifest = PropertyList::readFromFile(QStringLiteral(":/QKIconFilesManifest.plist"));
    const QVariant icons = manifest.toMap().value(QStringLiteral("QKIconFilesKey"));
    // An unreadable resource, a root that is no dictionary and a missing key all fail this one
    // test.
    if (icons.typeId() != QMetaType::QVariantList) {
        QVLog("Warning: unable to load QKIconFilesManifest.plist");
        return std::nullopt;
    }
    QStringList names;
    for (const QVariant& name : icons.toList()) {
        if (name.typeId() == QMetaType::QString)
            names << name.toString();
    }
    return names;
}

} // namespace rr

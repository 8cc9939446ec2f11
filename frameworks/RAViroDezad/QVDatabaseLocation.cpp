/*
 * Builds the vault's paths step by step, from the group container through the documents folder and
 * the package to the database file, so changing one name moves everything below it.
 */
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"

#include "platform/foundation/Paths.h"

namespace rr {

QString QVDatabaseLocation::filename() { return QStringLiteral("Rurureru.skein"); }

QString QVDatabaseLocation::legacyFilename() { return QStringLiteral("Skein.skein"); }

QString QVDatabaseLocation::databaseFilename() { return QStringLiteral("skein.db"); }

QString QVDatabaseLocation::documentsDirectory() { return Paths::groupContainer() + QStringLiteral("/Skein"); }

QString QVDatabaseLocation::packagePath() { return documentsDirectory() + QLatin1Char('/') + filename(); }

QString QVDatabaseLocation::databasePath() { return packagePath() + QLatin1Char('/') + databaseFilename(); }

} // namespace rr

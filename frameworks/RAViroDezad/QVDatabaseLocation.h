#pragma once

#include <QString>

namespace rr {

// Where the vault lives: the package (a folder) in the documents folder "Skein" of the
// shared group container, holding the database file.
class QVDatabaseLocation {
public:
    // The vault package's file name.
    static QString filename();
    // The package name that earlier versions used.
    static QString legacyFilename();
    // The encrypted database inside the package.
    static QString databaseFilename();
    static QString documentsDirectory();
    static QString packagePath();
    static QString databasePath();
};

} // namespace rr

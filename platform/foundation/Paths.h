#pragma once

#include <QString>

namespace rr {

class Error;

// Every place on disk the three programs use. RURURERU_HOME, when set, roots them all.
namespace Paths {
QString groupContainer();     // shared by the three programs
QString applicationSupport(); // the application's own data
QString configDirectory();    // user defaults
QString standardDefaultsFile();
QString groupDefaultsFile();
QString cacheDirectory();     // caches and temporary files, 0700
QString runtimeDirectory();   // sockets of the single-instance channel
QString autostartDirectory(); // login items

// Creates the folder (and parents) with mode 0700. Returns false on failure.
bool ensureDirectory(const QString& path);
// A folder others must not reach (the single-instance channel's socket and lock): made 0700
// when missing, else taken only when lstat shows a real folder (no link) of this user with mode
// 0700. An existing folder is never changed; a refused one says why in error.
bool ensurePrivateDirectory(const QString& path, Error* error = nullptr);
// Creates an empty file 0600 (and its folder 0700) unless it exists, so that a writer that
// keeps an existing file's mode, as QSettings does, never makes it readable by others.
bool ensurePrivateFile(const QString& path);
} // namespace Paths

} // namespace rr

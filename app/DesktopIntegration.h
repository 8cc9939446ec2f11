#pragma once

#include <QString>

namespace rr {

// Registers the program with the desktop for this user: its .desktop file (the rurureru: URL
// scheme and sync-key files) and the sync-key MIME type. Files already there are left alone.
namespace DesktopIntegration {
// $XDG_DATA_HOME, or the data folder of RURURERU_HOME.
QString dataHome();
// Answers NO when a file could not be written (the program runs on without it).
bool registerForUser(const QString& executablePath);
} // namespace DesktopIntegration

} // namespace rr

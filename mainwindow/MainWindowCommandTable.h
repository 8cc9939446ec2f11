#pragma once

#include <QString>

namespace rr {

class EditWindowController;

// The commands the main window carries out itself, by name: the table its responder answers from.
namespace MainWindowCommandTable {

// Whether the window carries out the command, or says that its feature comes later.
bool contains(const QString& command);
// Carries out the command on the window. Answers the name of the feature when the command's
// feature is not part of this build yet (the window tells the user), else an empty string.
QString perform(EditWindowController& window, const QString& command);

} // namespace MainWindowCommandTable

} // namespace rr

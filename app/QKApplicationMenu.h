#pragma once

class QWidget;

namespace rr {

// The application's menus on the main window's menu bar: the Rurureru menu in front (About,
// Check for Updates, change of the master password, Lock, Quit) and the Help menu at the end.
void installApplicationMenus(QWidget* mainWindow);

} // namespace rr

#pragma once

class QWidget;

namespace rr {

// The application's menus on the main window's menu bar: the Rurureru menu in front (About,
// Check for Updates, change of the master password, Lock, Quit), the Window menu and the Help
// menu at the end.
void installApplicationMenus(QWidget* mainWindow);
// The Window menu's item of the preferences window: there while the window was opened and not
// dismissed.
void setPreferencesWindowItemAvailable(bool available);

} // namespace rr

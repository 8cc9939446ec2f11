#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QString>

class QAction;
class QMainWindow;

namespace rr {

class QKTableView;

// The main window's menu bar and the context menus of its two lists. Every item sends a command
// through the command router, which also enables, hides and retitles it.
class MainWindowMenus {
    Q_DECLARE_TR_FUNCTIONS(MainWindowMenus)
  public:
    MainWindowMenus() = default;
    MainWindowMenus(const MainWindowMenus&) = delete;
    MainWindowMenus& operator=(const MainWindowMenus&) = delete;

    // Fills the window's menu bar and gives the lists their menus, once.
    void install(QMainWindow* window, QKTableView* entryList, QKTableView* sourceList);
    // The menu bar's item bound to a command, or nullptr.
    QAction* item(const QString& command) const { return m_items.value(command); }

  private:
    // The commands that act on the lists' rows, routed from the list.
    static void installListMenus(QKTableView* entryList, QKTableView* sourceList);

    // Owned by the menus of the window's menu bar.
    QHash<QString, QAction*> m_items;
};

} // namespace rr

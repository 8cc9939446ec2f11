#pragma once

#include <QList>
#include <QString>

class QMenu;

namespace rr {

class QKTableView;

// One item of a table's context menu; an empty title makes a separator.
struct QKTableCommandMenuItem {
    QString title;
    QString command;
};

// Gives the table a context menu whose items perform their commands from the table itself (a
// right click does not move the focus there) and are validated through the responder chain from
// it each time the menu opens, starting again from the item's own title. Each action's object
// name is its command. The menu belongs to the table; a table that has one keeps it.
QMenu* installTableCommandMenu(QKTableView* table, const QList<QKTableCommandMenuItem>& items);

} // namespace rr

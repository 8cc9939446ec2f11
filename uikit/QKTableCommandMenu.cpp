/*
 * Builds a table's context menu and ties it to the shared CommandRouter, with the table as the
 * starting point. Each action carries its command as object name and its own title as data, and
 * the handler run before each opening reads both back to validate it.
 */
#include "uikit/QKTableCommandMenu.h"

#include "platform/ui/CommandRouter.h"
#include "uikit/QKTableView.h"

#include <QMenu>

namespace rr {

QMenu* installTableCommandMenu(QKTableView* table, const QList<QKTableCommandMenuItem>& items)
{
    // An existing menu is returned as it is and the items are ignored, so a second call adds no
    // duplicate actions or connections.
    if (!table || table->menu())
        return table ? table->menu() : nullptr;
    auto* menu = new QMenu(table);
    menu->setObjectName(table->objectName() + QStringLiteral("Menu"));
    for (const QKTableCommandMenuItem& item : items) {
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setObjectName(item.command);
        action->setData(item.title);
        // With the table as context object, the connection ends when the table is destroyed, so
        // the captured pointer is not used after that.
        QObject::connect(action, &QAction::triggered, table, [table, command = item.command] {
            CommandRouter::shared().perform(command, nullptr, table);
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, table, [menu, table] {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // A title the last opening gave (a field's name) must not stay.
            ValidationState state = ValidationState::of(*action);
            state.title = action->data().toString();
            const ValidatedItem item{action->objectName(), ValidatedItem::Kind::MenuItem, {}};
            CommandRouter::shared().validate(item, state, table).applyTo(*action);
        }
    });
    table->setMenu(menu);
    return menu;
}

} // namespace rr

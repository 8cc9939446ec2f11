/*
 * Names a toolbar item by its identifier and sets its enabled state from the delegate's answer,
 * which may be empty and then changes nothing.
 */
#include "editing/QKEntryToolbarItem.h"

#include "editing/QKEntryToolbarItemDelegate.h"

namespace rr {

QKEntryToolbarItem::QKEntryToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent), m_itemIdentifier(itemIdentifier)
{
    setObjectName(itemIdentifier);
}

void QKEntryToolbarItem::validate()
{
    if (!m_delegate)
        return;
    if (const std::optional<bool> enabled = m_delegate->validateEntryToolbarItem(this))
        setEnabled(*enabled);
}

} // namespace rr

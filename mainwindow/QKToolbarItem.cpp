/*
 * Gives a toolbar action its identifier and lets a delegate decide its enabled state, which stays
 * unchanged without a delegate or an answer.
 */
#include "mainwindow/QKToolbarItem.h"

namespace rr {

QKToolbarItem::QKToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent), m_itemIdentifier(itemIdentifier)
{
    setObjectName(itemIdentifier);
}

void QKToolbarItem::validate()
{
    if (!m_delegate)
        return;
    if (const std::optional<bool> answer = m_delegate->validateToolbarItem(this))
        setEnabled(*answer);
}

} // namespace rr

/*
 * Hosts a given line edit as the toolbar item's widget; null is ignored, so a field can be
 * replaced but not cleared.
 */
#include "mainwindow/QKSearchToolbarItem.h"

#include <QLineEdit>

namespace rr {

QKSearchToolbarItem::QKSearchToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QKToolbarItem(itemIdentifier, parent)
{
}

void QKSearchToolbarItem::setSearchField(QLineEdit* field)
{
    if (!field || field == m_searchField)
        return;
    m_searchField = field;
    field->setMinimumWidth(kSearchFieldWidth);
    field->setToolTip(toolTip());
    setDefaultWidget(field);
}

} // namespace rr

/*
 * Replaces the base validation with a question to the delegate; with no delegate, the enabled
 * state stays as it was.
 */
#include "mainwindow/QKPasteboardToolbarItem.h"

namespace rr {

QKPasteboardToolbarItem::QKPasteboardToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QKToolbarItem(itemIdentifier, parent)
{
}

void QKPasteboardToolbarItem::validate()
{
    if (!m_pasteboardDelegate)
        return;
    if (const std::optional<bool> answer = m_pasteboardDelegate->validatePasteboardToolbarItem(this))
        setEnabled(*answer);
}

} // namespace rr

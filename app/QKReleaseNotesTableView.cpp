/*
 * Closes the surrounding window on two keys and leaves other keys to the list, so that scrolling
 * by keyboard keeps working.
 */
#include "app/QKReleaseNotesTableView.h"

#include <QKeyEvent>

namespace rr {

QKReleaseNotesTableView::QKReleaseNotesTableView(QWidget* parent) : QListWidget(parent) {}

void QKReleaseNotesTableView::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+W goes to the list.
    const bool closeKey = event->key() == Qt::Key_Escape ||
                          (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier);
    if (closeKey) {
        window()->close();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace rr

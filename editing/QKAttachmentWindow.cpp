/*
 * A top-level window that closes on the platform's close shortcut or Escape and is not deleted by
 * closing; its owner decides when it goes.
 */
#include "editing/QKAttachmentWindow.h"

#include <QKeyEvent>

namespace rr {

QKAttachmentWindow::QKAttachmentWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("QKAttachmentWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void QKAttachmentWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Close) || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace rr

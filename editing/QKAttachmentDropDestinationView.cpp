/*
 * Lets files be dropped on a widget as copies and passes their URLs to a delegate. The decision
 * falls when the drag enters; moves inside the widget are then accepted without another look at
 * the files. The drop checks the data and the delegate once more, and beeps when either fails.
 */
#include "editing/QKAttachmentDropDestinationView.h"

#include "editing/QKEntryViewAttachmentDragging.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace rr {

QKAttachmentDropDestinationView::QKAttachmentDropDestinationView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

QList<QUrl> QKAttachmentDropDestinationView::acceptableFileURLs(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls)
        if (!DMFileAttachment::isFileURLSupportedType(url))
            return {};
    return urls;
}

void QKAttachmentDropDestinationView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_draggingDelegate && (event->possibleActions() & Qt::CopyAction) &&
        !acceptableFileURLs(event->mimeData()).isEmpty()) {
        // The action is forced to copy rather than taken as proposed: a source told that its files
        // were moved may delete them.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void QKAttachmentDropDestinationView::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt sends moves only after the enter event was accepted, so the URLs need no second check
    // here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QKAttachmentDropDestinationView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = acceptableFileURLs(event->mimeData());
    if (urls.isEmpty() || !m_draggingDelegate) {
        QVLog(QStringLiteral("The drop held no files that can be attached"));
        QApplication::beep();
        event->ignore();
        return;
    }
    activateWindow();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_draggingDelegate->receivedDraggedFileURLs(urls);
}

} // namespace rr

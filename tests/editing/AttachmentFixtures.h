#pragma once

// Small real files to attach: a PNG of a given size, a PDF of a given number of pages, text;
// and the window's side of the attachments, recorded.
#include "editing/QKAttachmentServices.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace rr::test {

inline QByteArray pngOfSize(int width, int height, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(100, 200), QStringLiteral("Page %1").arg(page));
    }
    painter.end();
    return bytes;
}

// An entry holding the attachments, saved, and read back as the editor gets it.
inline DMEntryPtr savedEntryWithAttachments(const QList<DMFileAttachmentPtr>& attachments)
{
    DMEntryPtr entry = DMEntry::create();
    entry->setName(QStringLiteral("Travel"));
    for (const DMFileAttachmentPtr& attachment : attachments)
        entry->addAttachment(attachment);
    entry->save();
    DMEntryPtr read = DMEntry::entryWithKey(entry->key());
    read->loadAssociations();
    return read;
}

struct RecordingServices : QKAttachmentServices {
    void exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget*,
                           ExportResult result) override
    {
        exported = attachments;
        result(exportSucceeds,
               exportSucceeds ? Error() : Error("AttachmentExporterErrorDomain", 1, "failed"));
    }
    void showAttachments(const QList<DMFileAttachmentPtr>& attachments) override
    {
        shown.append(attachments);
    }
    void presentAlertForError(const Error& error, QWidget*) override { errors.append(error); }
    QList<DMFileAttachmentPtr> exported;
    QList<QList<DMFileAttachmentPtr>> shown;
    QList<Error> errors;
    bool exportSucceeds = true;
};

} // namespace rr::test

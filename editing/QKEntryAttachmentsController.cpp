/*
 * Turns files, drops and clipboard data into attachments of the shown entry, and removes, renames,
 * copies, exports and opens them. New material becomes a list of imports, passes the size check in
 * attemptToAddAttachmentImports, directly or after compression, and ends in addAttachments. That
 * method and removeAttachmentsAtIndexes are each other's undo: both change the model, renumber the
 * rows, write to the vault and register the opposite call. Vault writes happen at once only for an
 * entry that is already stored. The entry is held by the model, so work that finishes late must
 * check that the same one is still shown.
 */
#include "editing/QKEntryAttachmentsController.h"

#include "editing/QKAttachmentServices.h"
#include "editing/QKAttachmentsView.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Panels.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/UndoManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace rr {

namespace {

const QString kPDFType = QStringLiteral("application/pdf");
// Decoding pasted or copied pictures stays within this many megabytes.
constexpr int kImageAllocationLimitMB = 256;
// A pasted list of copied files holds at most this many.
constexpr quint32 kMaxPastedAttachments = 1000;

QImage decodeImage(const QByteArray& data)
{
    // The buffer is left closed because QImageReader opens its device itself. Unreadable data, or
    // a picture that needs more memory than the limit, gives a null image.
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMB);
    return reader.read();
}

// The count is of items already named, so 0 gives the bare name and 2 gives "Pasted Image 2.jpg".
QString pastedName(const QString& base, int before, const QString& extension)
{
    return (before == 0 ? base : QStringLiteral("%1 %2").arg(base).arg(before)) + extension;
}

QList<int> ascending(QList<int> positions)
{
    std::sort(positions.begin(), positions.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first: {3, 1, 3}
    // becomes {1, 3}.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

bool isPastableFile(const QUrl& url)
{
    return url.isLocalFile() && DMFileAttachment::isFileURLSupportedType(url);
}

// Reads what mimeDataForAttachments writes: a quint32 count, then name, MIME type and contents for
// each file. The order and types of the fields must stay the same in both.
QList<QVAttachmentImportPtr> importsFromAttachmentList(const QByteArray& list)
{
    QList<QVAttachmentImportPtr> imports;
    QDataStream stream(list);
    quint32 count = 0;
    stream >> count;
    // The count comes from the clipboard and may not match the data. The loop therefore also ends
    // at the limit or at the first failed read; files read before that are kept, and a half-read
    // one is dropped.
    for (quint32 i = 0; i < count && i < kMaxPastedAttachments && stream.status() == QDataStream::Ok; ++i) {
        QString name;
        QString mimeType;
        QByteArray data;
        stream >> name >> mimeType >> data;
        if (stream.status() == QDataStream::Ok)
            imports.append(std::make_shared<QVAttachmentImport>(name, data, mimeType));
    }
    return imports;
}

} // namespace

QKEntryAttachmentsController::QKEntryAttachmentsController(UndoManager* undoManager, Editor editor,
                                                           QObject* parent)
    : QObject(parent), m_undoManager(undoManager), m_editor(std::move(editor)),
      m_model(new QKAttachmentsModel(this)), m_beep([] { QApplication::beep(); })
{
    // A name edited through the model takes the same path as any other rename, with its checks,
    // undo and storing.
    m_model->setRenamer([this](const DMFileAttachmentPtr& attachment, const QString& name) {
        return renameAttachment(attachment, name);
    });
}

QKEntryAttachmentsController::~QKEntryAttachmentsController()
{
    // The sheet deletes itself on closing and can outlive this controller, so it must not keep a
    // delegate that is gone.
    if (m_sheet)
        m_sheet->setCompressionProgressDelegate(nullptr);
}

void QKEntryAttachmentsController::setEntry(const DMEntryPtr& entry)
{
    // A sheet of the last entry adds nothing to this one.
    if (m_sheet && entry != m_model->entry())
        m_sheet->cancelCompression();
    // The cancel above has to precede this, because finished imports are added to whichever entry
    // the model holds at that moment. The signal below is sent only if the answer differs from the
    // last one announced: going from one entry with attachments to another sends nothing.
    m_model->setEntry(entry);
    if (hasAttachments() != m_hadAttachments)
        announceAttachments();
}

bool QKEntryAttachmentsController::hasAttachments() const
{
    return entry() && entry()->hasAttachments();
}

void QKEntryAttachmentsController::beep()
{
    if (m_beep)
        m_beep();
}

// ---------------------------------------------------------------------------------------------
// Adding

void QKEntryAttachmentsController::showOpenPanelForAttachmentSelection()
{
    if (!entry())
        return;
    Panels::Options options;
    options.title = L("Add Attachment");
    options.prompt = L("Add");
    options.directory = QDir::homePath();
    options.allowsMultipleSelection = true;
    options.nameFilters = {L("Images and PDF documents (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp "
                             "*.heic *.svg *.pdf *.PNG *.JPG *.JPEG *.GIF *.PDF)")};
    const QStringList paths = Panels::run(Panels::Kind::Open, options, m_window.data());
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // An empty choice stops here; passed on, it would be logged as a failed import.
    if (!urls.isEmpty())
        attemptToAddAttachmentsFromURLs(urls);
}

void QKEntryAttachmentsController::receivedDraggedFileURLs(const QList<QUrl>& urls)
{
    attemptToAddAttachmentsFromURLs(urls);
}

void QKEntryAttachmentsController::attemptToAddAttachmentsFromURLs(const QList<QUrl>& urls)
{
    QList<QVAttachmentImportPtr> imports;
    // A URL that gives no import is skipped and the others still go ahead.
    for (const QUrl& url : urls)
        if (QVAttachmentImportPtr import = QVAttachmentImport::fromURL(url))
            imports.append(import);
    if (imports.isEmpty()) {
        QVLog("Couldn't construct any attachments to import");
        return;
    }
    attemptToAddAttachmentImports(imports);
}

QList<QVAttachmentImportPtr>
QKEntryAttachmentsController::importsFromPastedItems(const QList<PastedItem>& items)
{
    QList<QVAttachmentImportPtr> imports;
    // Pictures and documents are numbered apart: two pictures and a PDF become "Pasted Image.jpg",
    // "Pasted Image 1.jpg" and "Pasted PDF.pdf".
    int images = 0;
    int documents = 0;
    for (const PastedItem& item : items) {
        if (item.kind == PastedItem::Kind::Image) {
            // Whatever its format, a picture is re-encoded as JPEG, while a PDF below keeps its
            // bytes. One that gives no JPEG is skipped before the counter moves, so it leaves no
            // gap in the names.
            const QByteArray jpeg = DMFileAttachment::jpegDataOfImage(decodeImage(item.data));
            if (jpeg.isEmpty())
                continue;
            imports.append(std::make_shared<QVAttachmentImport>(
                pastedName(L("Pasted Image"), images++, QStringLiteral(".jpg")), jpeg,
                DMFileAttachment::mimeTypeForPathExtension(QStringLiteral("jpg"))));
        } else {
            imports.append(std::make_shared<QVAttachmentImport>(
                pastedName(L("Pasted PDF"), documents++, QStringLiteral(".pdf")), item.data,
                DMFileAttachment::mimeTypeForPathExtension(QStringLiteral("pdf"))));
        }
    }
    return imports;
}

QList<QVAttachmentImportPtr> QKEntryAttachmentsController::importsFromMimeData(const QMimeData& data)
{
    // The list must be tried first: mimeDataForAttachments also puts plain picture and PDF data on
    // the clipboard, and taking those would lose the names and the second file of a type.
    if (data.hasFormat(AttachmentsMimeType))
        return importsFromAttachmentList(data.data(AttachmentsMimeType));
    QList<QVAttachmentImportPtr> imports;
    for (const QUrl& url : data.urls())
        if (isPastableFile(url))
            if (QVAttachmentImportPtr import = QVAttachmentImport::fromURL(url))
                imports.append(import);
    // Files win over raw data on the same clipboard, so one copied thing is not added twice.
    if (!imports.isEmpty())
        return imports;
    // One picture and one document at most: the clipboard holds one item of each type.
    QList<PastedItem> items;
    bool image = false;
    bool pdf = false;
    // A picture is often offered in several formats at once. The flags keep the first: image/png,
    // image/bmp and application/pdf give one picture and one document.
    for (const QString& format : data.formats()) {
        if (!image && format.startsWith(QLatin1String("image/"))) {
            items.append({PastedItem::Kind::Image, data.data(format)});
            image = true;
        } else if (!pdf && format == kPDFType) {
            items.append({PastedItem::Kind::PDF, data.data(format)});
            pdf = true;
        }
    }
    return importsFromPastedItems(items);
}

void QKEntryAttachmentsController::attemptedToPasteOnAttachmentsTab()
{
    const QMimeData* data = QVEraseboard::sharedEraseboard().pasteboard().mimeData();
    // No clipboard data, no entry and nothing usable all give an empty list, and so the same beep.
    const QList<QVAttachmentImportPtr> imports =
        data && entry() ? importsFromMimeData(*data) : QList<QVAttachmentImportPtr>();
    if (imports.isEmpty()) {
        beep();
        return;
    }
    attemptToAddAttachmentImports(imports);
}

// Looks only at the formats and file types and decodes no picture, so a paste allowed here can
// still find nothing to add and beep.
bool QKEntryAttachmentsController::shouldAllowPasteOntoAttachmentsTab() const
{
    const QMimeData* data = QVEraseboard::sharedEraseboard().pasteboard().mimeData();
    if (!data)
        return false;
    if (data->hasFormat(AttachmentsMimeType) || data->hasFormat(kPDFType))
        return true;
    const QList<QUrl> urls = data->urls();
    if (std::any_of(urls.begin(), urls.end(), isPastableFile))
        return true;
    const QStringList formats = data->formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return format.startsWith(QLatin1String("image/")); });
}

void QKEntryAttachmentsController::attemptToAddAttachmentImports(const QList<QVAttachmentImportPtr>& imports)
{
    QList<QVAttachmentImportPtr> standard;
    QList<QVAttachmentImportPtr> tooLarge;
    for (const QVAttachmentImportPtr& import : imports)
        (import->isTooLarge() ? tooLarge : standard).append(import);
    // The user is asked only when at least one file is over the limit.
    if (tooLarge.isEmpty()) {
        addAttachmentsFromAttachmentImports(standard);
        return;
    }
    switch (attachmentCompressionPrompt()) {
    case CompressionExclude:
        addAttachmentsFromAttachmentImports(standard);
        return;
    case CompressionCompress:
        break;
    // Cancelling adds nothing, not even the files that were within the limit.
    default:
        return;
    }
    // Nothing is added yet: the sheet gets both lists, and the result comes back through
    // finishedCompressingAttachmentImports.
    auto* sheet = new QKCompressionProgressViewController(standard, tooLarge, m_window.data());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setCompressionProgressDelegate(this);
    // A QPointer, so it turns null by itself once the closed sheet is deleted.
    m_sheet = sheet;
    sheet->open();
    for (const QVAttachmentImportPtr& import : std::as_const(tooLarge)) {
        if (sheet->canceledCompression())
            break;
        // Compression runs off the main thread, and its result returns to the main thread, where
        // the sheet may be touched. The sheet can be gone by then, so it is held weakly and tested
        // only there, while the import is kept alive by its shared pointer. Without mutable the
        // move of target would be a copy.
        Dispatch::global(Priority::High, [import, target = QPointer(sheet)]() mutable {
            import->compressAttachment();
            Dispatch::main([import, target = std::move(target)] {
                if (target)
                    target->compressionCompletedForAttachmentImport(import);
            });
        });
    }
}

int QKEntryAttachmentsController::attachmentCompressionPrompt()
{
    Alert alert(m_window.data());
    alert.setMessageText(L("Compress Images?"));
    alert.setInformativeText(
        L("Some files being imported are larger than the maximum file size of %1. Please choose whether "
          "Rurureru should compress these files, exclude them from import, or cancel import.")
            .arg(QVAttachmentImport::maxAttachmentSizeFormatted()));
    alert.addButton(L("Cancel"));
    alert.addButton(L("Compress"));
    alert.addButton(L("Exclude"));
    // The answers follow the order in which the buttons were added, so moving a button means
    // changing these cases. Any other way out of the alert counts as Cancel.
    switch (alert.runModal()) {
    case ModalResponse::SecondButton:
        return CompressionCompress;
    case ModalResponse::ThirdButton:
        return CompressionExclude;
    default:
        return CompressionCancel;
    }
}

void QKEntryAttachmentsController::finishedCompressingAttachmentImports(
    const QList<QVAttachmentImportPtr>& imports)
{
    addAttachmentsFromAttachmentImports(imports);
}

void QKEntryAttachmentsController::addAttachmentsFromAttachmentImports(
    const QList<QVAttachmentImportPtr>& imports)
{
    // The list can be empty, for example when every file was too large and the user chose Exclude.
    if (imports.isEmpty() || !entry())
        return;
    QList<DMFileAttachmentPtr> attachments;
    QList<int> positions;
    for (const QVAttachmentImportPtr& import : imports) {
        // Read before the append below, so the new rows follow the existing ones: with three rows
        // and two imports the positions are 3 and 4.
        positions.append(m_model->rowCount() + int(attachments.size()));
        attachments.append(DMFileAttachment::createFromImport(*import));
    }
    addAttachments(attachments, positions);
}

// Serves new imports and the undo of a removal. Each position is the row its attachment has
// afterwards, in ascending order, one per attachment: undoing the removal of rows 1 and 3 passes
// {1, 3}.
void QKEntryAttachmentsController::addAttachments(const QList<DMFileAttachmentPtr>& attachments,
                                                  const QList<int>& positions)
{
    // A copy of the shared pointer, so the entry stays alive through the callbacks below.
    const DMEntryPtr shown = entry();
    if (!shown || attachments.isEmpty() || attachments.size() != positions.size())
        return;
    if (m_editor.selectAttachmentsTab)
        m_editor.selectAttachmentsTab();
    for (const DMFileAttachmentPtr& attachment : attachments) {
        attachment->setEndSessionWhenSaving(false);
        // One removed before comes back under a fresh key.
        attachment->markToStoreAgain();
        if (m_editor.countChange)
            m_editor.countChange();
    }
    m_model->insertAttachments(attachments, positions);
    // Inserting in the middle shifts later rows, so all are renumbered, and this must come before
    // store, which writes the new numbers.
    renumber();
    store(shown->attachments());
    if (m_view)
        m_view->scrollToAttachmentIndex(m_model->indexOf(attachments.last()));
    // The undo step holds the entry weakly and acts only while that entry is shown; otherwise the
    // positions would point into another entry's attachments.
    if (m_editor.registerUndo)
        m_editor.registerUndo(
            shown.get(),
            [this, weak = std::weak_ptr<DMEntry>(shown), positions] {
                if (weak.lock() == entry())
                    removeAttachmentsAtIndexes(positions);
            },
            attachments.size() == 1 ? L("Add Image") : L("Add Images"));
    if (m_view)
        m_view->selectAttachmentIndexes(positions);
    announceAttachments();
}

// ---------------------------------------------------------------------------------------------
// Storing

void QKEntryAttachmentsController::renumber()
{
    // Makes each stored index equal to its row and ties each attachment to the entry's key. The
    // entry is not tested for null, so callers must have one.
    const QList<DMFileAttachmentPtr>& attachments = entry()->attachments();
    for (int i = 0; i < attachments.size(); ++i) {
        attachments.at(i)->setIdx(i);
        attachments.at(i)->setEntry_id(entry()->key());
    }
}

void QKEntryAttachmentsController::store(const QList<DMFileAttachmentPtr>& attachments)
{
    // A new entry is not in the vault yet: its save stores its attachments with it.
    if (!entry() || entry()->isNewRecord())
        return;
    // The first refusal ends the loop, so a batch shows one alert and the attachments after it are
    // not saved either.
    try {
        for (const DMFileAttachmentPtr& attachment : attachments)
            if (attachment->isNewRecord() || attachment->isDirty())
                attachment->save();
    } catch (const DatabaseException& exception) {
        // What was not stored stays changed, and the entry's save tries again.
        QVLog(QStringLiteral("An attachment could not be stored: %1").arg(exception.message()));
        presentError(Error(QStringLiteral("QKEntryAttachments"), 1, L("The attachment could not be stored."),
                           L("The vault refused the change. It is saved again with the entry.")));
    }
}

void QKEntryAttachmentsController::destroy(const QList<DMFileAttachmentPtr>& attachments)
{
    // A new entry has no stored attachments to delete; taking them out of the model is enough.
    if (!entry() || entry()->isNewRecord())
        return;
    try {
        for (const DMFileAttachmentPtr& attachment : attachments)
            attachment->destroy();
    } catch (const DatabaseException& exception) {
        // The entry's save deletes what is no longer in its list.
        QVLog(QStringLiteral("An attachment could not be deleted: %1").arg(exception.message()));
        presentError(Error(QStringLiteral("QKEntryAttachments"), 2, L("The attachment could not be deleted."),
                           L("The vault refused the change. It is deleted when the entry is saved.")));
    }
}

void QKEntryAttachmentsController::presentError(const Error& error)
{
    if (m_services)
        m_services->presentAlertForError(error, m_window.data());
}

void QKEntryAttachmentsController::announceAttachments()
{
    const bool has = hasAttachments();
    // Recorded before the signal, so a receiver that calls setEntry compares against the current
    // state. The signal is sent even when the answer is unchanged, as when a second attachment is
    // added.
    m_hadAttachments = has;
    emit hasAttachmentsChanged(has);
}

// ---------------------------------------------------------------------------------------------
// Removing and renaming

void QKEntryAttachmentsController::removeAttachments()
{
    const QList<int> targets = takeTargets();
    if (targets.isEmpty())
        return;
    removeAttachmentsAtIndexes(targets);
    // Counted here and not in removeAttachmentsAtIndexes, which the undo of an addition calls
    // directly.
    if (m_editor.countChange)
        m_editor.countChange();
}

void QKEntryAttachmentsController::removeAttachmentsAtIndexes(const QList<int>& positions)
{
    const DMEntryPtr shown = entry();
    QList<int> rows;
    // Duplicates and rows that hold no attachment are dropped: {5, 1, 1} with three rows becomes
    // {1}. The rows kept match the removed attachments one for one, and the undo needs that
    // because addAttachments refuses lists of different lengths.
    for (int row : ascending(positions))
        if (m_model->attachmentAt(row))
            rows.append(row);
    const QList<DMFileAttachmentPtr> removed = m_model->attachmentsAt(rows);
    if (!shown || removed.isEmpty())
        return;
    // Read while still stored, so that an undo can store them again.
    for (const DMFileAttachmentPtr& attachment : removed)
        attachment->loadForStoringAgain();
    // The selection is remembered as attachments because row numbers shift on removal: with rows 0
    // and 3 selected, removing row 1 selects 0 and 2 again.
    const QList<DMFileAttachmentPtr> selected =
        m_view ? m_model->attachmentsAt(m_view->selectedAttachmentIndexes()) : QList<DMFileAttachmentPtr>();
    m_model->removeAttachmentsAt(rows);
    QList<int> reselect;
    for (const DMFileAttachmentPtr& attachment : selected)
        if (const int row = m_model->indexOf(attachment); row >= 0)
            reselect.append(row);
    if (m_view && !reselect.isEmpty())
        m_view->selectAttachmentIndexes(reselect);
    destroy(removed);
    // Closes the gaps left by the removal: when row 1 of three goes, the old row 2 gets index 1,
    // and store then writes it.
    renumber();
    store(shown->attachments());
    // Registered now, with this entry: a later one's history never gets it.
    if (m_editor.registerUndo)
        m_editor.registerUndo(
            shown.get(),
            [this, weak = std::weak_ptr<DMEntry>(shown), removed, rows] {
                // The captured list keeps the removed attachments alive, with the contents loaded
                // above, until the undo step itself is dropped.
                if (weak.lock() == entry())
                    addAttachments(removed, rows);
            },
            removed.size() == 1 ? L("Remove Image") : L("Remove Images"));
    announceAttachments();
}

void QKEntryAttachmentsController::didDeleteAttachment(const DMFileAttachmentPtr& attachment)
{
    // An attachment already removed, or one of another entry, has no row. Finding a row also
    // proves that an entry is shown, which the lines below rely on.
    const int row = m_model->indexOf(attachment);
    if (row < 0)
        return;
    m_model->removeAttachmentsAt({row});
    // The contents are not loaded first, unlike in removeAttachmentsAtIndexes, because no undo
    // will need to store them again.
    destroy({attachment});
    renumber();
    store(entry()->attachments());
    announceAttachments();
}

bool QKEntryAttachmentsController::renameAttachment(const DMFileAttachmentPtr& attachment,
                                                    const QString& name)
{
    if (!attachment || m_model->indexOf(attachment) < 0)
        return false;
    // Without an isEditing callback the rename is allowed, although isEditing() answers false in
    // that case.
    if (m_editor.isEditing && !m_editor.isEditing())
        return false;
    // An attachment keeps a name: an empty one puts the old one back.
    if (name.trimmed().isEmpty())
        return false;
    const QString safe = QVAttachmentImport::safeName(name);
    // Compared after safeName, so a name that comes out the same is accepted with no undo step, no
    // counted change and no new timestamp.
    if (safe == attachment->name())
        return true;
    setName(attachment, safe, DMFileAttachment::timestampNow());
    if (m_editor.countChange)
        m_editor.countChange();
    return true;
}

void QKEntryAttachmentsController::setName(const DMFileAttachmentPtr& attachment, const QString& name,
                                           const QString& updatedAt)
{
    // Must run before the setters, since it captures the old name and timestamp. Undo calls this
    // method again, which registers the way back: after "a" becomes "b", undo restores "a" with
    // its earlier time and keeps "b" with its own for the next reversal.
    if (m_editor.registerUndo)
        m_editor.registerUndo(
            entry().get(),
            [this, attachment, previous = attachment->name(), stamp = attachment->updated_at()] {
                // The attachment may have been removed since; the step then does nothing.
                if (m_model->indexOf(attachment) >= 0)
                    setName(attachment, previous, stamp);
            },
            L("Change Image Name"));
    attachment->setName(name);
    attachment->setUpdated_at(updatedAt);
    m_model->attachmentChanged(attachment);
    store({attachment});
}

// ---------------------------------------------------------------------------------------------
// Copying, exporting, opening

QList<int> QKEntryAttachmentsController::indexSetOfAttachmentsToPerformActionOn() const
{
    if (!m_view)
        return {};
    const QList<int> selection = m_view->selectedAttachmentIndexes();
    const int clicked = m_view->clickedAttachmentIndex();
    // With rows 1 and 2 selected, a click on row 4 acts on 4 alone and a click on row 2 acts on
    // both. The upper bound rejects a clicked position left over from a longer list.
    if (clicked >= 0 && clicked < m_model->rowCount() && !selection.contains(clicked))
        return {clicked};
    return selection;
}

QList<int> QKEntryAttachmentsController::takeTargets()
{
    const QList<int> targets = indexSetOfAttachmentsToPerformActionOn();
    // The click counts for one command only; left in place, it would redirect a later command away
    // from the selection.
    if (m_view)
        m_view->resetClickedAttachmentIndex();
    return targets;
}

// The list starts with its count, which is known only after unsuitable attachments are skipped.
// The items therefore go into an array of their own and are joined on at the end. The caller owns
// the result.
QMimeData* QKEntryAttachmentsController::mimeDataForAttachments(const QList<DMFileAttachmentPtr>& attachments)
{
    QByteArray list;
    QDataStream stream(&list, QIODevice::WriteOnly);
    quint32 count = 0;
    QByteArray items;
    QDataStream itemStream(&items, QIODevice::WriteOnly);
    auto* data = new QMimeData;
    for (const DMFileAttachmentPtr& attachment : attachments) {
        const int type = attachment->fileType();
        if (type != DMFileAttachmentTypeImage && type != DMFileAttachmentTypePDF)
            continue;
        // Contents are loaded on demand; an attachment still empty afterwards is left out of the
        // copy.
        if (!attachment->hasLoadedBinaryData())
            attachment->loadBinaryData();
        if (attachment->data().isEmpty())
            continue;
        // Other programs get the first picture and the first document under their true types.
        if (!data->hasFormat(attachment->mimeType())) {
            // Each MIME type holds one value, so the first of a type stays. Two PNGs and a JPEG
            // give the first PNG, the JPEG and one decoded picture for programs that ask for any
            // image, while the list carries all three.
            data->setData(attachment->mimeType(), attachment->data());
            if (type == DMFileAttachmentTypeImage && !data->hasImage())
                if (const QImage image = decodeImage(attachment->data()); !image.isNull())
                    data->setImageData(image);
        }
        itemStream << attachment->filename() << attachment->mimeType() << attachment->data();
        ++count;
    }
    if (count == 0) {
        delete data;
        return nullptr;
    }
    stream << count;
    // Appended as raw bytes: streaming the array would put its length in front, and the reader
    // would take that for the first name.
    list.append(items);
    data->setData(AttachmentsMimeType, list);
    return data;
}

void QKEntryAttachmentsController::copyAttachments()
{
    const QList<int> targets = takeTargets();
    if (targets.isEmpty()) {
        beep();
        return;
    }
    QMimeData* data = mimeDataForAttachments(m_model->attachmentsAt(targets));
    // Beeps when none of the targets can be copied and when the clipboard refuses the data.
    if (!data || !QVEraseboard::sharedEraseboard().writePasteboardItems(data))
        beep();
}

bool QKEntryAttachmentsController::shouldAllowCopyOnAttachmentsTab() const
{
    // Only the selection counts here; a clicked row outside it does not.
    return m_view && !m_view->selectedAttachmentIndexes().isEmpty();
}

void QKEntryAttachmentsController::exportAttachments()
{
    const QList<int> targets = takeTargets();
    if (targets.isEmpty() || !m_services) {
        beep();
        return;
    }
    // The export may finish after this controller is gone, so its callback holds a guarded pointer
    // and then reports nothing.
    QPointer<QKEntryAttachmentsController> self(this);
    m_services->exportAttachments(m_model->attachmentsAt(targets), m_window.data(),
                                  [self](bool success, const Error& error) {
                                      if (self && !success)
                                          self->presentError(error);
                                  });
}

void QKEntryAttachmentsController::showAttachments()
{
    const QList<int> targets = takeTargets();
    if (targets.isEmpty() || !m_services) {
        beep();
        return;
    }
    m_services->showAttachments(m_model->attachmentsAt(targets));
}

void QKEntryAttachmentsController::showAttachment(const DMFileAttachmentPtr& attachment)
{
    const int row = m_model->indexOf(attachment);
    if (row < 0)
        return;
    // A double click on one of several selected rows opens them all: with 1 and 2 selected,
    // opening 2 shows both, while row 5 would open alone.
    if (m_view && m_view->selectedAttachmentIndexes().contains(row)) {
        showAttachments();
        return;
    }
    if (m_services)
        m_services->showAttachments({attachment});
}

} // namespace rr

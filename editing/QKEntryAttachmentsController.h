#pragma once

#include "editing/QKAttachmentsModel.h"
#include "editing/QKCompressionProgressViewController.h"
#include "editing/QKEntryViewAttachmentDragging.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QMimeData;
class QWidget;

namespace rr {

class QKAttachmentServices;
class QKAttachmentsView;
class UndoManager;

// What the entry editor does with an entry's attachments: adds them from files, a drop or the
// clipboard (with the size limit and its compression), removes, renames, copies, exports and
// opens them, each change undoable in the editor's history. The grid and the list call it;
// positions are rows of model().
class QKEntryAttachmentsController : public QObject,
                                     public QKCompressionProgressDelegate,
                                     public QKEntryViewAttachmentDragging {
    Q_OBJECT
  public:
    // The editor's side: its undo registration (grouped and named), its change counter, its
    // edit mode, and the Attachments tab brought forward.
    struct Editor {
        std::function<void(const void* target, std::function<void()> reverse, const QString& name)>
            registerUndo;
        std::function<void()> countChange;
        std::function<bool()> isEditing;
        std::function<void()> selectAttachmentsTab;
    };
    // Answers of the size prompt.
    enum CompressionAnswer { CompressionCancel = 0, CompressionCompress = 1, CompressionExclude = 2 };
    // Kinds of what a paste found, in the clipboard's order.
    struct PastedItem {
        enum class Kind { Image, PDF };
        Kind kind;
        QByteArray data;
    };
    // The type of the copied files' list, which keeps their names across a copy and paste.
    static inline const QString AttachmentsMimeType = QStringLiteral("application/x-rurureru-attachments");

    QKEntryAttachmentsController(UndoManager* undoManager, Editor editor, QObject* parent = nullptr);
    ~QKEntryAttachmentsController() override;

    void setEntry(const DMEntryPtr& entry);
    const DMEntryPtr& entry() const { return m_model->entry(); }
    QKAttachmentsModel* model() const { return m_model; }
    // The view shown now; not owned. Without one there is no selection.
    void setVisibleView(QKAttachmentsView* view) { m_view = view; }
    QKAttachmentsView* visibleView() const { return m_view; }
    // Not owned.
    void setServices(QKAttachmentServices* services) { m_services = services; }
    void setWindow(QWidget* window) { m_window = window; }
    bool isEditing() const { return m_editor.isEditing && m_editor.isEditing(); }
    // The system beep by default.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // --- adding ---
    // An open panel for images and PDF documents, several at once.
    void showOpenPanelForAttachmentSelection();
    void receivedDraggedFileURLs(const QList<QUrl>& urls) override;
    void attemptedToPasteOnAttachmentsTab();
    bool shouldAllowPasteOntoAttachmentsTab() const;
    void attemptToAddAttachmentsFromURLs(const QList<QUrl>& urls);
    void attemptToAddAttachmentImports(const QList<QVAttachmentImportPtr>& imports);
    int attachmentCompressionPrompt();
    void finishedCompressingAttachmentImports(const QList<QVAttachmentImportPtr>& imports) override;
    void addAttachmentsFromAttachmentImports(const QList<QVAttachmentImportPtr>& imports);
    void addAttachments(const QList<DMFileAttachmentPtr>& attachments, const QList<int>& positions);
    // The compression sheet while it is up.
    QKCompressionProgressViewController* compressionSheet() const { return m_sheet; }

    // What a paste of the data adds, named "Pasted Image.jpg", "Pasted Image 1.jpg", …,
    // "Pasted PDF.pdf", …; copied attachments keep their names.
    static QList<QVAttachmentImportPtr> importsFromMimeData(const QMimeData& data);
    static QList<QVAttachmentImportPtr> importsFromPastedItems(const QList<PastedItem>& items);

    // --- removing, renaming ---
    void removeAttachments();
    void removeAttachmentsAtIndexes(const QList<int>& positions);
    // At once, with no undo (the grid item's delete control).
    void didDeleteAttachment(const DMFileAttachmentPtr& attachment);
    // In edit mode; an empty name is refused. Undoable, and stored at once.
    bool renameAttachment(const DMFileAttachmentPtr& attachment, const QString& name);

    // --- copying, exporting, opening ---
    void copyAttachments();
    bool shouldAllowCopyOnAttachmentsTab() const;
    // The clipboard data of the attachments; nullptr when none is an image or a PDF.
    static QMimeData* mimeDataForAttachments(const QList<DMFileAttachmentPtr>& attachments);
    void exportAttachments();
    void showAttachments();
    // A double click: the selection when the attachment is in it, otherwise it alone.
    void showAttachment(const DMFileAttachmentPtr& attachment);

    // The clicked position when it is outside the selection, else the selection.
    QList<int> indexSetOfAttachmentsToPerformActionOn() const;
    bool hasAttachments() const;

  signals:
    void hasAttachmentsChanged(bool hasAttachments);

  private:
    QList<int> takeTargets();
    void beep();
    // Stores the records of a stored entry now; a new entry stores them with itself.
    void store(const QList<DMFileAttachmentPtr>& attachments);
    void destroy(const QList<DMFileAttachmentPtr>& attachments);
    void renumber();
    void setName(const DMFileAttachmentPtr& attachment, const QString& name, const QString& updatedAt);
    void presentError(const Error& error);
    void announceAttachments();

    UndoManager* m_undoManager;
    Editor m_editor;
    QKAttachmentsModel* m_model;
    QKAttachmentsView* m_view = nullptr;
    QKAttachmentServices* m_services = nullptr;
    QPointer<QWidget> m_window;
    QPointer<QKCompressionProgressViewController> m_sheet;
    std::function<void()> m_beep;
    bool m_hadAttachments = false;
};

} // namespace rr

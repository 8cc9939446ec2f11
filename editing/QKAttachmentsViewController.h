#pragma once

#include "editing/QKAttachmentDelegate.h"
#include "editing/QKAttachmentWindowsController.h"
#include "editing/QKEntryViewAttachmentDragging.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/ViewController.h"

#include <QList>

class QItemSelectionModel;
class QToolButton;

namespace rr {

class QKAttachmentCollectionView;
class QKAttachmentServices;
class QKAttachmentDropDestinationView;
class QKAttachmentTableView;
class QKAttachmentsArrayController;

// The attachments of the entry editor: a grid of thumbnails or a list, switched by a
// two-segment control that carries the selection across. Opening an attachment shows it in a
// window of its own (QKAttachmentWindowsController). The other
// commands (copy, paste, delete, the menu, dropped files) go to the editor's delegates.
class QKAttachmentsViewController : public ViewController,
                                    public QKAttachmentDelegate,
                                    public QKEntryViewAttachmentDragging {
    Q_OBJECT
  public:
    enum Segment { GridSegment = 0, ListSegment = 1 };
    static constexpr int kAttachmentsHeight = 200;

    explicit QKAttachmentsViewController(QObject* parent = nullptr);
    ~QKAttachmentsViewController() override;

    // Shows the entry's attachments; the area is hidden while there are none. The same entry
    // with the same attachments keeps the views as they are.
    void setEntry(const DMEntryPtr& entry);
    DMEntryPtr entry() const;
    void reloadData();

    // Not owned. The editor's handling of copy, paste, delete and the menu.
    void setEditorDelegate(QKAttachmentDelegate* delegate) { m_editorDelegate = delegate; }
    void setDraggingDelegate(QKEntryViewAttachmentDragging* delegate);
    // Not owned. Opening goes through the window's viewers once it is set; until then the
    // windows are this controller's own.
    void setServices(QKAttachmentServices* services) { m_services = services; }

    void toggleAttachmentThumbnailView(int segment);
    bool isShowingGrid() const;
    // The selected rows of the view shown, in order.
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);

    QKAttachmentsArrayController* arrayController() const { return m_arrayController; }
    QKAttachmentCollectionView* collectionView();
    QKAttachmentTableView* tableView();
    QToolButton* segmentButton(int segment);
    // The owner of the windows opened here while no services are set.
    QKAttachmentWindowsController* windowsController() const { return m_windows; }
    const QList<QKAttachmentWindowController*>& openWindows() const { return m_windows->openWindows(); }

    // QKAttachmentDelegate
    void showAttachment(const DMFileAttachmentPtr& attachment) override;
    void showAttachments() override;
    bool didDeleteAttachment(const DMFileAttachmentPtr& attachment) override;
    bool copyAttachments() override;
    bool attemptedToPasteOnAttachmentsTab() override;
    bool shouldAllowCopyOnAttachmentsTab() const override;
    bool shouldAllowPasteOntoAttachmentsTab() const override;
    QMenu* attachmentsContextMenu() override;
    // QKEntryViewAttachmentDragging
    void receivedDraggedFileURLs(const QList<QUrl>& urls) override;

  protected:
    QWidget* loadView() override;

  private:
    void open(const QList<DMFileAttachmentPtr>& attachments);
    static QList<int> rowsOf(const QItemSelectionModel* selection);
    static void select(QItemSelectionModel* selection, const QList<int>& rows);

    QKAttachmentsArrayController* m_arrayController = nullptr;
    QKAttachmentDelegate* m_editorDelegate = nullptr;
    QKEntryViewAttachmentDragging* m_draggingDelegate = nullptr;
    QKAttachmentDropDestinationView* m_dropView = nullptr;
    QKAttachmentCollectionView* m_collectionView = nullptr;
    QKAttachmentTableView* m_tableView = nullptr;
    QToolButton* m_gridButton = nullptr;
    QToolButton* m_listButton = nullptr;
    QKAttachmentWindowsController* m_windows = nullptr;
    QKAttachmentServices* m_services = nullptr;
};

} // namespace rr

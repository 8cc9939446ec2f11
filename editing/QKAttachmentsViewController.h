#pragma once

#include "editing/QKAttachmentDelegate.h"
#include "editing/QKAttachmentsView.h"
#include "editing/QKEntryAttachmentsController.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class QAbstractItemView;
class QAction;
class QItemSelectionModel;
class QToolButton;

namespace rr {

class QKAttachmentCollectionView;
class QKAttachmentDropDestinationView;
class QKAttachmentTableView;
class QKAttachmentsModel;

// The Attachments tab of the entry editor: the entry's attachments as a grid of thumbnails or a
// list of names, sizes and dates, switched by a two-segment control that carries the selection
// across. Both views select, open, take the context menu, Delete, copy and paste, rename in
// place in edit mode, and take dropped files; what is done is QKEntryAttachmentsController's.
class QKAttachmentsViewController : public ViewController,
                                    public QKAttachmentsView,
                                    public QKAttachmentDelegate {
    Q_OBJECT
  public:
    enum Segment { GridSegment = 0, ListSegment = 1 };

    // Not owned; shows its model and makes itself its visible view.
    explicit QKAttachmentsViewController(QKEntryAttachmentsController* attachments,
                                         QObject* parent = nullptr);
    ~QKAttachmentsViewController() override;

    QKEntryAttachmentsController* attachments() const { return m_attachments.data(); }
    QKAttachmentsModel* model() const;

    // Edit mode began or ended: names are edited in place, and attachments added and removed,
    // in edit mode only.
    void setEditing(bool editing);
    // A name being typed becomes the attachment's.
    void commitEditing();

    void toggleAttachmentThumbnailView(int segment);
    bool isShowingGrid() const;
    // The grid or the list, whichever shows.
    QAbstractItemView* visibleView();
    // The grid or the list has the keyboard (its copy and paste are the attachments').
    bool hasKeyboardFocus() const;
    void focusVisibleView();

    QKAttachmentCollectionView* collectionView();
    QKAttachmentTableView* tableView();
    QToolButton* segmentButton(int segment);
    // Opens the file panel; shown in edit mode.
    QToolButton* addButton();
    QMenu* contextMenu() const { return m_contextMenu; }

    // QKAttachmentsView
    QList<int> selectedAttachmentIndexes() const override;
    void selectAttachmentIndexes(const QList<int>& indexes) override;
    int clickedAttachmentIndex() const override;
    void resetClickedAttachmentIndex() override;
    void scrollToAttachmentIndex(int index) override;

    // QKAttachmentDelegate
    void showAttachment(const DMFileAttachmentPtr& attachment) override;
    void showAttachments() override;
    bool didDeleteAttachment(const DMFileAttachmentPtr& attachment) override;
    bool removeAttachments() override;
    bool copyAttachments() override;
    bool attemptedToPasteOnAttachmentsTab() override;
    bool shouldAllowCopyOnAttachmentsTab() const override;
    bool shouldAllowPasteOntoAttachmentsTab() const override;
    QMenu* attachmentsContextMenu() override;

    // Responder: copy, paste and delete of the window are the attachments' while a view here
    // has the keyboard; Delete never reaches the window, which would delete the entry.
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  protected:
    QWidget* loadView() override;

  private:
    void makeContextMenu();
    static QList<int> rowsOf(const QItemSelectionModel* selection);
    static void select(QAbstractItemView* view, const QList<int>& rows);
    static void commitEditing(QAbstractItemView* view);
    // The selection goes across, and the keyboard when the one hidden had it.
    static void switchViews(QAbstractItemView* from, QAbstractItemView* to);

    QPointer<QKEntryAttachmentsController> m_attachments;
    QKAttachmentDropDestinationView* m_dropView = nullptr;
    QKAttachmentCollectionView* m_collectionView = nullptr;
    QKAttachmentTableView* m_tableView = nullptr;
    QToolButton* m_gridButton = nullptr;
    QToolButton* m_listButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QMenu* m_contextMenu = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_removeAction = nullptr;
};

} // namespace rr

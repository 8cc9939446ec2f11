#pragma once

#include "uikit/QKGridListView.h"

#include <functional>

namespace rr {

class QKAttachmentDelegate;

// The attachment grid: items of 203 x 203 points packed from the left, 10 points inside the
// view. Double click opens an item, Return the selection; Ctrl+click or a right click opens the
// attachments menu and borders the clicked item while it is open when that item is not selected.
// Arrow keys and typing move nothing; a click on the name of a selected item renames it when
// renaming is on (edit mode).
class QKAttachmentCollectionView : public QKGridListView {
    Q_OBJECT
  public:
    static constexpr int kSectionInset = 10;
    static constexpr int kNotFound = -1;

    explicit QKAttachmentCollectionView(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(QKAttachmentDelegate* delegate) { m_delegate = delegate; }
    // The row under the context-menu click while that menu is open; kNotFound otherwise.
    int clickedIndex() const { return m_clickedIndex; }
    void setClickedIndex(int index) { m_clickedIndex = index; }
    void toggleBorderForClickedItem(bool on);
    bool isBorderedIndex(int row) const { return m_bordered && row == m_clickedIndex; }

    // The keys of both views: Return opens the targets, Delete removes them, copy and paste
    // go to the delegate when it allows them, F2 renames the current one when renaming is on;
    // every other key is taken and does nothing.
    static void handleKey(QAbstractItemView* view, QKeyEvent* event, QKAttachmentDelegate* delegate);
    // A right-button press of both views: taken, so that it selects nothing.
    static bool isMenuPress(QMouseEvent* event);
    // A double click of both views: opens the attachment under it; false when there is none.
    static bool openOnDoubleClick(QAbstractItemView* view, QKAttachmentDelegate* delegate, QMouseEvent* event,
                                  const std::function<void(const QModelIndex&)>& endRename);
    // The attachments menu of both views at the clicked row (kNotFound for none); the row is
    // the clicked one while the menu is open. around(true/false) runs as it opens and closes.
    static void showContextMenu(QKAttachmentDelegate* delegate, int& clickedRow, int row,
                                const QPoint& globalPos, const std::function<void(bool)>& around = {});

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

  private:
    void showContextMenuAt(const QPoint& viewportPos, const QPoint& globalPos);

    QKAttachmentDelegate* m_delegate = nullptr;
    int m_clickedIndex = kNotFound;
    bool m_bordered = false;
};

} // namespace rr

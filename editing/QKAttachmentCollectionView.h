#pragma once

#include "uikit/QKGridListView.h"

namespace rr {

class QKAttachmentDelegate;

// The attachment grid: items of 203 x 203 points packed from the left, 10 points inside the
// view. Double click opens an item, Return the selection; Ctrl+click or a right click opens the
// attachments menu and borders the clicked item while it is open when that item is not selected.
// Arrow keys and typing move nothing.
class QKAttachmentCollectionView : public QKGridListView {
    Q_OBJECT
  public:
    static constexpr int kSectionInset = 10;
    static constexpr int kNotFound = -1;

    explicit QKAttachmentCollectionView(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(QKAttachmentDelegate* delegate) { m_delegate = delegate; }
    // The row under the last context-menu click; kNotFound when none.
    int clickedIndex() const { return m_clickedIndex; }
    void setClickedIndex(int index) { m_clickedIndex = index; }
    void toggleBorderForClickedItem(bool on);
    bool isBorderedIndex(int row) const { return m_bordered && row == m_clickedIndex; }

    // The keys of both views: Return opens the targets, copy and paste go to the delegate
    // when it allows them; every other key is taken and does nothing.
    static void handleKey(QKeyEvent* event, QKAttachmentDelegate* delegate);
    // A double click of both views: opens the attachment under it. NO when there is none.
    static bool openItemAt(QAbstractItemView* view, QKAttachmentDelegate* delegate, QMouseEvent* event);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void showContextMenu(const QPoint& viewportPos, const QPoint& globalPos);

    QKAttachmentDelegate* m_delegate = nullptr;
    int m_clickedIndex = kNotFound;
    bool m_bordered = false;
};

} // namespace rr

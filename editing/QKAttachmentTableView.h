#pragma once

#include <QTableView>

namespace rr {

class QKAttachmentDelegate;

// The attachment list: one row per attachment, its thumbnail beside its name, then its size
// and modified date. Double click opens the row, Return the selection; the context menu acts
// on the clicked row while it is open. A click on a selected row's name renames it when
// renaming is on (edit mode); other keys do nothing.
class QKAttachmentTableView : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 40;

    explicit QKAttachmentTableView(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(QKAttachmentDelegate* delegate) { m_delegate = delegate; }
    // The row under the context-menu click while that menu is open; -1 otherwise.
    int clickedRow() const { return m_clickedRow; }
    void resetClickedRow() { m_clickedRow = -1; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QKAttachmentDelegate* m_delegate = nullptr;
    int m_clickedRow = -1;
};

} // namespace rr

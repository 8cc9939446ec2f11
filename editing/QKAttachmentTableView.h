#pragma once

#include <QTableView>

namespace rr {

class QKAttachmentDelegate;

// The attachment list: one row per attachment, its thumbnail beside its name, then its size
// and modified date. Double click opens the row, Return the selection; other keys do nothing.
class QKAttachmentTableView : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 40;

    explicit QKAttachmentTableView(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(QKAttachmentDelegate* delegate) { m_delegate = delegate; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QKAttachmentDelegate* m_delegate = nullptr;
};

} // namespace rr

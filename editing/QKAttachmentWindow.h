#pragma once

#include <QWidget>

namespace rr {

// The window of one opened attachment: Ctrl+W and Escape close it as its close button does.
class QKAttachmentWindow : public QWidget {
    Q_OBJECT
  public:
    explicit QKAttachmentWindow(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace rr

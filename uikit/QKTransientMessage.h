#pragma once

#include <QLabel>
#include <QPointer>

namespace rr {

// A short message shown below a widget, the way a tool tip is: it takes neither the pointer nor
// the keyboard, so the window under it stays usable (Ctrl+L locks as ever). A key (Escape is
// its own), a click anywhere, or its window going away or losing activation closes it; closing
// deletes it.
class QKTransientMessage : public QLabel {
    Q_OBJECT
  public:
    explicit QKTransientMessage(QWidget* parent);
    ~QKTransientMessage() override;

    // Just below the widget, at its left edge.
    void showBelow(QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QPointer<QWidget> m_window;
};

} // namespace rr

#pragma once

#include <QWidget>

namespace rr {

// The lock screen's background. It also tracks whether Ctrl and Alt are both held (the
// recovery command's guard), from every input event while it is shown.
class QKLoginView : public QWidget {
    Q_OBJECT
  public:
    explicit QKLoginView(QWidget* parent = nullptr);
    ~QKLoginView() override;

    bool cmdAndOptionPressed() const { return m_cmdAndOptionPressed; }
    // YES exactly when both Ctrl and Alt are among the modifiers, whatever else is held.
    void flagsChanged(Qt::KeyboardModifiers modifiers);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool m_cmdAndOptionPressed = false;
};

} // namespace rr

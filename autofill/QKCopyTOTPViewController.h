#pragma once

#include <QWidget>

class QLabel;

namespace rr {

// The small window that says, as a two-step code goes to the clipboard, how long it stays valid.
class QKCopyTOTPViewController : public QWidget {
    Q_OBJECT
  public:
    explicit QKCopyTOTPViewController(QWidget* parent = nullptr);

    QLabel* countdownLabel() const { return m_countdownLabel; }
    void setSecondsLeft(int seconds);

  private:
    QLabel* m_countdownLabel = nullptr;
};

} // namespace rr

#pragma once

#include <QWidget>

class QLabel;

namespace rr {

// Told by a QVTOTPProgressView about its code's period; the code changes only through these calls.
class QVTOTPProgressDelegate {
  public:
    virtual ~QVTOTPProgressDelegate() = default;
    // The code is about to expire (5 seconds or less left).
    virtual void progressNearingCompletion() {}
    // A new period began: the previous code has expired.
    virtual void progressCompleted() {}
};

// The countdown of a two-step code: an arc that empties over the period and the seconds left.
// All running views share one timer; time comes from Clock::current().
class QVTOTPProgressView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int nearingCompletionSeconds = 5;

    explicit QVTOTPProgressView(QWidget* parent = nullptr);
    ~QVTOTPProgressView() override;

    void setPeriod(int seconds);
    int period() const { return m_period; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    // Not owned; whoever sets it clears it before going away.
    void setDelegate(QVTOTPProgressDelegate* delegate) { m_delegate = delegate; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QLabel* countdownLabel() const { return m_countdownLabel; }
    int secondsLeft() const { return m_secondsLeft; }

    // Reads the clock and tells the delegate what changed; the shared timer calls it every second.
    void refresh();

    QSize sizeHint() const override;

  signals:
    void nearingCompletion();
    void completed();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Reads the clock into the countdown; answers the index of the current period.
    qint64 showTime();

    QLabel* m_countdownLabel;
    QVTOTPProgressDelegate* m_delegate = nullptr;
    int m_period = 30;
    int m_secondsLeft = 30;
    qint64 m_periodIndex = -1;
    bool m_nearingTold = false;
    bool m_animating = false;
    bool m_selected = false;
};

} // namespace rr

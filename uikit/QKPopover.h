#pragma once

#include <QFrame>
#include <QPointer>

namespace rr {

// A transient popover: a rounded frame below (or, without room, above) an anchor widget,
// holding one content widget. Any click outside it closes it; closing deletes it.
class QKPopover : public QFrame {
    Q_OBJECT
public:
    explicit QKPopover(QWidget* parent = nullptr);

    // The popover takes ownership.
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return m_content; }
    void setContentSize(const QSize& size);

    void showRelativeToWidget(QWidget* anchor);

    static constexpr int kArrowHeight = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_content;
    QSize m_contentSize;
    bool m_arrowOnTop = true;
    int m_arrowX = 0;
};

} // namespace rr

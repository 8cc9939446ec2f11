#pragma once

#include "platform/ui/ViewController.h"

#include <QFrame>
#include <QPainterPath>
#include <QPointer>

namespace rr {

// A transient popover: a rounded frame below (or, without room, above) an anchor widget,
// holding the view of its content controller. Any click outside closes it; closing deletes it
// with its controller.
class QKPopover : public QFrame {
    Q_OBJECT
  public:
    explicit QKPopover(QWidget* parent = nullptr);

    // The popover takes ownership of the controller and shows its view.
    void setContentViewController(ViewController* controller);
    ViewController* contentViewController() const { return m_controller; }
    void setContentSize(const QSize& size);

    void showRelativeToWidget(QWidget* anchor);

    static constexpr int kArrowHeight = 8;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The rounded body with its arrow towards the anchor, in the popover's coordinates.
    QPainterPath shape() const;
    void placeContent();

    QPointer<ViewController> m_controller;
    QSize m_contentSize;
    bool m_arrowOnTop = true;
    int m_arrowX = 0;
};

} // namespace rr

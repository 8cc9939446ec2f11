// The panel's views, their slides and the window's height and shake.
#include "hotkeypanel/QKHKPanelViews.h"
#include "hotkeypanel/QKHotKeyPanelController.h"
#include "platform/foundation/Dispatch.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace rr {

// Maps a widget to the View value kept in m_currentView. Whatever is neither the login nor the
// details widget, null included, counts as Results.
QKHotKeyPanelController::View QKHotKeyPanelController::viewFor(const QWidget* view) const
{
    if (view == m_loginView)
        return View::Login;
    if (view == m_detailsView)
        return View::Details;
    return View::Results;
}

// Shared core of the plain swap and the slides. It records the incoming view as current before it
// runs block, so block only has to place and show widgets. When view is already current, nothing
// happens and block is not called.
void QKHotKeyPanelController::_replacePlaceholderViewWith(
    QWidget* view, const std::function<void(QWidget*, QWidget*, QWidget*)>& block)
{
    if (view == m_currentViewWidget)
        return;
    // A slide still running ends here: only its incoming view stays, as the outgoing one.
    if (m_slideAnimation) {
        // Destroying a running animation does not emit finished, so the cleanup in that handler is
        // not run for a slide cut short here. That is why the flag is reset by hand.
        m_slideAnimation->deleteLater();
        m_slideAnimation = nullptr;
        m_sliding = false;
    }
    QWidget* outgoing = m_currentViewWidget;
    // Hides a third view left over from a cut slide. If Results was sliding out for Details when
    // Login is asked for, outgoing is now Details, and Results is hidden here.
    for (QWidget* other :
         {static_cast<QWidget*>(m_resultsView), static_cast<QWidget*>(m_detailsView), m_loginView})
        if (other != outgoing && other != view)
            other->hide();
    m_currentViewWidget = view;
    m_currentView = viewFor(view);
    block(m_placeholderView, outgoing, view);
}

void QKHotKeyPanelController::_replacePlaceholderViewWith(QWidget* view)
{
    _replacePlaceholderViewWith(view, [](QWidget* placeholder, QWidget* outgoing, QWidget* incoming) {
        if (outgoing)
            outgoing->hide();
        incoming->setGeometry(placeholder->rect());
        incoming->show();
    });
}

void QKHotKeyPanelController::_slideViewFromRight(QWidget* view)
{
    _slide(view, 1);
}

void QKHotKeyPanelController::_slideViewFromLeft(QWidget* view)
{
    _slide(view, -1);
}

// Direction is the side the new view comes from: 1 for right, -1 for left. With a placeholder 440
// wide and direction 1, the incoming view starts at x = 440 and ends at 0, while the outgoing one
// ends at -440.
void QKHotKeyPanelController::_slide(QWidget* view, int direction)
{
    _replacePlaceholderViewWith(
        view, [this, direction](QWidget* placeholder, QWidget* outgoing, QWidget* incoming) {
            const int width = placeholder->width();
            incoming->setGeometry(placeholder->rect().translated(direction * width, 0));
            incoming->show();
            incoming->raise();
            auto* group = new QParallelAnimationGroup(this);
            auto slide = [group](QWidget* target, QPoint to) {
                // No start value is set, so each widget moves from where it stands when the group
                // starts. A view caught halfway through an earlier slide continues from there
                // without a jump.
                auto* animation = new QPropertyAnimation(target, "pos", group);
                animation->setDuration(kSlideMs);
                animation->setEasingCurve(QEasingCurve::InOutQuad);
                animation->setEndValue(to);
                group->addAnimation(animation);
            };
            if (outgoing)
                slide(outgoing, QPoint(-direction * width, 0));
            slide(incoming, QPoint(0, 0));
            // While this is set, layoutPlaceholder() leaves the views alone; otherwise a layout
            // during the slide would snap the incoming view to its final place.
            m_sliding = true;
            m_slideAnimation = group;
            QPointer<QWidget> leaving(outgoing);
            QObject::connect(group, &QParallelAnimationGroup::finished, this, [this, group, leaving] {
                m_sliding = false;
                if (m_slideAnimation == group)
                    m_slideAnimation = nullptr;
                // The view that left may have been destroyed meanwhile or be the current one
                // again; in both cases it must not be hidden.
                if (leaving && leaving != m_currentViewWidget)
                    leaving->hide();
                // Works only because m_sliding was cleared above. It fits the current view to the
                // placeholder's present size, which may have changed during the slide.
                layoutPlaceholder();
                group->deleteLater();
            });
            group->start();
        });
}

void QKHotKeyPanelController::layoutPlaceholder()
{
    if (!m_sliding && m_currentViewWidget)
        m_currentViewWidget->setGeometry(m_placeholderView->rect());
}

void QKHotKeyPanelController::_animateOnMainQueueWithBlock(std::function<void()> block)
{
    // The block may hold a plain this, so it is dropped when the controller is gone by the time
    // the queue reaches it.
    QPointer<QKHotKeyPanelController> self(this);
    Dispatch::main([self, block = std::move(block)] {
        if (self)
            block();
    });
}

void QKHotKeyPanelController::_animateWindowToNewHeight(int height)
{
    _animateOnMainQueueWithBlock([this, height] {
        QWidget* panel = window();
        // The top edge stays where it is: the window grows and shrinks downwards.
        QRect frame = panel->geometry();
        // The height is compared when the queued block runs, not when it was requested, so
        // geometry changes made in between are taken into account.
        if (frame.height() == height)
            return;
        frame.setHeight(height);
        // A hidden window has nothing to animate and takes its new height at once.
        if (!panel->isVisible()) {
            panel->setGeometry(frame);
            return;
        }
        auto* animation = new QPropertyAnimation(panel, "geometry", this);
        animation->setDuration(kSlideMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void QKHotKeyPanelController::_shakeWindow()
{
    QWidget* panel = window();
    const QPoint origin = panel->pos();
    // Five percent of the width to either side: a panel 440 wide swings 22 pixels.
    const int swing = panel->width() * 5 / 100;
    auto* animation = new QPropertyAnimation(panel, "pos", this);
    animation->setDuration(kShakeMs);
    animation->setStartValue(origin);
    constexpr int kSwings = 3;
    for (int i = 0; i < kSwings; ++i) {
        // Three swings need six turning points, and the way back to origin makes seven equal
        // steps. For i = 0 the keys are 1/7 (left) and 2/7 (right), for i = 2 they are 5/7 and
        // 6/7, and the last seventh returns to the start.
        const double step = 1.0 / (2 * kSwings + 1);
        animation->setKeyValueAt(step * (2 * i + 1), origin - QPoint(swing, 0));
        animation->setKeyValueAt(step * (2 * i + 2), origin + QPoint(swing, 0));
    }
    animation->setEndValue(origin);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace rr

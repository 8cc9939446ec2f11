#include "mainwindow/MainWindowBlockingState.h"

#include "mainwindow/ApplicationLockControl.h"
#include "mainwindow/PinnedToParent.h"
#include "uikit/QKSpinner.h"
#include "uikit/SubviewsEnabled.h"

#include <QWidget>

namespace rr {

namespace {

constexpr int kSpinnerSide = 16;
constexpr int kSpinnerInset = 10;

} // namespace

void MainWindowBlockingState::begin()
{
    // Inner operations (a delete inside leaving edit mode) find the window frozen already.
    if (m_operations > 0) {
        ++m_operations;
        return;
    }
    pauseAutolockTimer();
    ++m_operations;
    m_host.blockingStateDidChange();
    QWidget* window = m_host.blockedWindow();
    if (QWidget* focused = window ? window->focusWidget() : nullptr) {
        m_responderBeforeStarting = focused;
        focused->clearFocus();
    }
    // Controls disabled for reasons of their own stay disabled afterwards.
    setSubviewsEnabled(m_host.blockedContent(), false);
    if (QKSpinner* turning = spinner()) {
        turning->raise();
        turning->show();
        turning->startAnimation();
    }
}

void MainWindowBlockingState::end()
{
    if (m_operations == 0) {
        resumeAutolockTimer();
        return;
    }
    if (--m_operations > 0)
        return;
    setSubviewsEnabled(m_host.blockedContent(), true);
    if (m_spinner) {
        m_spinner->stopAnimation();
        m_spinner->hide();
    }
    // Not when the view that had focus left the window during the operation.
    QWidget* remembered = m_responderBeforeStarting;
    QWidget* window = m_host.blockedWindow();
    if (remembered && window && window->isAncestorOf(remembered))
        remembered->setFocus(Qt::OtherFocusReason);
    m_responderBeforeStarting.clear();
    m_host.blockingStateDidChange();
    resumeAutolockTimer();
}

QKSpinner* MainWindowBlockingState::spinner()
{
    QWidget* area = m_host.spinnerArea();
    if (m_spinner || !area)
        return m_spinner;
    // Laid over the bottom-left corner, under the source list, where no control sits.
    auto* made = new QKSpinner(area);
    made->setObjectName(QStringLiteral("largeOperationProgressBar"));
    made->hide();
    new PinnedToParent(made, [](const QRect& bounds) {
        return QRect(bounds.left() + kSpinnerInset, bounds.bottom() - kSpinnerInset - kSpinnerSide,
                     kSpinnerSide, kSpinnerSide);
    });
    m_spinner = made;
    return made;
}

void MainWindowBlockingState::pauseAutolockTimer()
{
    if (m_lockControl)
        m_lockControl->pauseAutolockTimer();
}

void MainWindowBlockingState::resumeAutolockTimer()
{
    if (m_lockControl)
        m_lockControl->resumeAutolockTimer();
}

} // namespace rr

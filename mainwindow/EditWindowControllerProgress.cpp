// The main window's shared mechanisms: the progress sheet of long file work, the blocking
// operation that freezes the window while the vault is busy, the banner under the title area,
// and the cover over the content while the window is minimised.
#include "mainwindow/EditWindowController.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/ApplicationLockControl.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "uikit/QKSpinner.h"

#include <QEvent>
#include <QMainWindow>
#include <QWindowStateChangeEvent>

namespace rr {

// An application lock control, when there is one, decides alone. Otherwise the window counts as
// locked without a login delegate, with a locked database, or while the login view is showing. So
// an unlocked database with the login view still up is locked to callers, and the order of the
// tests keeps a missing delegate from being used.
bool EditWindowController::isApplicationLocked() const
{
    if (ApplicationLockControl* control = m_blocking.applicationLockControl())
        return control->isApplicationLocked();
    return !m_loginDelegate || !m_loginDelegate->veilDBManager().isDatabaseUnlocked() || isShowingLoginView();
}

// ---------------------------------------------------------------------------------------------
// Progress sheet

QDialog* EditWindowController::progressSheet()
{
    return m_progressSheet.sheet();
}

void EditWindowController::showProgressSheetWithMessage(const QString& message)
{
    m_progressSheet.showWithMessage(message);
}

void EditWindowController::updateProgressSheetWithMessage(const QString& message)
{
    m_progressSheet.updateWithMessage(message);
}

void EditWindowController::finishProgressSheetWithMessage(const QString& message)
{
    m_progressSheet.finishWithMessage(message);
}

void EditWindowController::dismissProgressSheet(QObject* sender)
{
    (void)sender;
    m_progressSheet.dismiss();
}

// ---------------------------------------------------------------------------------------------
// Blocking operations

void EditWindowController::_startedBlockingOperation()
{
    // Each begin needs exactly one end. BlockingOperation pairs the two by scope, so an early
    // return or an exception still releases the window.
    m_blocking.begin();
}

void EditWindowController::_finishedBlockingOperation()
{
    m_blocking.end();
}

EditWindowController::BlockingOperation::BlockingOperation(EditWindowController& controller)
    : m_controller(&controller)
{
    controller._startedBlockingOperation();
}

// Hands the duty to end the operation to the new object, so a guard can be returned from a
// function or moved into a longer-lived owner.
EditWindowController::BlockingOperation::BlockingOperation(BlockingOperation&& other) noexcept
    : m_controller(std::move(other.m_controller))
{
    // Without this both objects could still point to the controller, and one begin would be
    // followed by two ends.
    other.m_controller.clear();
}

EditWindowController::BlockingOperation::~BlockingOperation()
{
    // A guard that was moved from has no controller left and ends nothing.
    if (m_controller)
        m_controller->_finishedBlockingOperation();
}

QKSpinner* EditWindowController::largeOperationProgressBar()
{
    return m_blocking.spinner();
}

// ---------------------------------------------------------------------------------------------
// Banners

QKTitleBarAccessoryViewController* EditWindowController::titleBarAccessoryViewController() const
{
    return m_banner.shown();
}

void EditWindowController::_presentGettingStartedLinkTitleBarAccessory()
{
    m_banner.presentGettingStarted();
}

void EditWindowController::_clickedOpenGettingStarted(QObject* sender)
{
    (void)sender;
    m_banner.openGettingStarted();
}

void EditWindowController::_dismissGettingStartedBanner(QObject* sender)
{
    (void)sender;
    m_banner.dismissGettingStarted();
}

// ---------------------------------------------------------------------------------------------
// Cover of the minimised window

void EditWindowController::windowStateDidChange(QEvent* event)
{
    // The window system tells of a minimise only once it has happened; nothing comes before it.
    const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    // The event carries only the old state, so the new one is read from the window. The states are
    // flags, hence the bit test: going from maximised to maximised and minimised counts as a
    // minimise, while going from normal to maximised calls neither function below.
    const bool isMinimized = m_window->windowState() & Qt::WindowMinimized;
    if (isMinimized && !wasMinimized)
        windowWillMiniaturize();
    else if (wasMinimized && !isMinimized)
        windowDidDeminiaturize();
}

// When called from windowStateDidChange, this runs after the window has been minimised, in spite
// of its name.
void EditWindowController::windowWillMiniaturize()
{
    m_minimisedCover.windowWillMiniaturize();
}

void EditWindowController::windowDidDeminiaturize()
{
    m_minimisedCover.windowDidDeminiaturize();
}

} // namespace rr

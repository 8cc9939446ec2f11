/*
 * Runs the backup wizard's navigation: it supplies the landing page, decides when Back is shown,
 * stops prints when their page is left, and ends the wizard. Both outcomes, backed up or not, meet
 * in moveOn(), which closes the window of a stand-alone wizard or passes the context to the
 * set-up's closing pages.
 */
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"

#include "sync/QKBackupSyncKeyLandingViewController.h"
#include "sync/QKBackupSyncKeyPrintViewController.h"
#include "sync/QKBackupSyncKeyReminder.h"

#include <QPushButton>

namespace rr {

QKBackupSyncKeyNavigationCoordinatorViewController::QKBackupSyncKeyNavigationCoordinatorViewController(
    QKSyncKeySetupContextPtr context, QObject* parent)
    : QKNavigationCoordinatorViewController(QStringLiteral("QKBackupSyncKey"), parent),
      m_context(std::move(context))
{
}

std::unique_ptr<QKNavigationContentViewController>
QKBackupSyncKeyNavigationCoordinatorViewController::makeLandingViewController()
{
    return std::make_unique<QKBackupSyncKeyLandingViewController>();
}

void QKBackupSyncKeyNavigationCoordinatorViewController::viewWillAppear()
{
    QKNavigationCoordinatorViewController::viewWillAppear();
    _updateBackButton();
}

void QKBackupSyncKeyNavigationCoordinatorViewController::_updateBackButton()
{
    // Only a stand-alone wizard on its landing page hides Back. Inside the key set-up the landing
    // page keeps it.
    const bool hide = m_presentedIndependently && topViewController() == landingViewController();
    setDisplayBackButton(!hide);
}

void QKBackupSyncKeyNavigationCoordinatorViewController::popTopViewControllerWithCompletion(
    Completion completion)
{
    // Must come before the pop, while the print page is still on top.
    if (auto* print = qobject_cast<QKBackupSyncKeyPrintViewController*>(topViewController()))
        print->stopPrintingOperation();
    QPointer<QKBackupSyncKeyNavigationCoordinatorViewController> self(this);
    QKNavigationCoordinatorViewController::popTopViewControllerWithCompletion([self, completion] {
        // The coordinator may be gone when the pop completes; the caller's completion runs all the
        // same.
        if (self)
            self->_updateBackButton();
        if (completion)
            completion();
    });
}

void QKBackupSyncKeyNavigationCoordinatorViewController::windowWillClose()
{
    // Every page on the stack is checked, not just the top one, and before the reset empties the
    // stack.
    for (const auto& page : navigationStack())
        if (auto* print = qobject_cast<QKBackupSyncKeyPrintViewController*>(page.data()))
            print->stopPrintingOperation();
    resetNavigationStack();
    // The back button is touched only once the view is loaded.
    if (isViewLoaded())
        backButton()->hide();
}

void QKBackupSyncKeyNavigationCoordinatorViewController::didBackupSyncKey()
{
    // Only a finished backup removes the reminder; declining leaves it as it was.
    QKBackupSyncKeyReminder::removeReminder();
    moveOn();
}

void QKBackupSyncKeyNavigationCoordinatorViewController::didNotBackupSyncKey()
{
    moveOn();
}

void QKBackupSyncKeyNavigationCoordinatorViewController::moveOn()
{
    if (m_presentedIndependently) {
        if (QKNavigationWindow* window = navigationWindow())
            window->close();
        return;
    }
    changeToNavCoordinator(
        QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController::initFromStoryboard(m_context));
}

} // namespace rr

/*
 * Opens the cloud account window on the page a request calls for and hands e-mailed or typed
 * sign-in credentials on to it. The window entry points go through openAccountWindow, which closes
 * the controller the delegate holds, stores a new one, picks its page and only then shows it.
 * Registering the setup pages is separate and depends on a customised server configuration.
 */
#include "app/AppDelegate.h"
#include "app/LCAccountWindowController.h"
#include "app/QKDocument.h"
#include "app/QKSetupCloudAccountServices.h"
#include "app/QKSetupViewController.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"

namespace rr {

namespace {

LCAccountWindowController* openAccountWindow(AppDelegate& delegate, LCAccountTabView::Page page)
{
    if (WindowController* old = delegate.cloudAccountWindowController())
        old->close();
    auto* controller = new LCAccountWindowController(&delegate);
    delegate.setCloudAccountWindowController(controller);
    controller->tabView()->showPage(page);
    if (QKDocument* document = delegate.vaultDocument())
        document->setWindowFrameCenteredOnMainWindow(controller->window());
    controller->showWindow();
    return controller;
}

} // namespace

void AppDelegate::showRurureruCloudCreateAccount()
{
    openAccountWindow(*this, LCAccountTabView::Page::CreateAccount);
}

void AppDelegate::showRurureruCloudSignInWindow()
{
    // A session that exists but has expired counts as signed out: the account page needs both
    // conditions, otherwise the sign-in page opens.
    openAccountWindow(*this, QVCloudClient::sharedClient().hasSession() &&
                                     !QVCloudClient::sharedClient().sessionExpired()
                                 ? LCAccountTabView::Page::Account
                                 : LCAccountTabView::Page::SignIn);
}

void AppDelegate::signInToLCWithCreds(const LCSignInCredentials& credentials)
{
    // A visible account window is reused; a missing, unloaded or hidden one is replaced. The page
    // is set again below because a reused window may stand on another page.
    auto* controller = qobject_cast<LCAccountWindowController*>(cloudAccountWindowController());
    if (!controller || !controller->isWindowLoaded() || !controller->window()->isVisible())
        controller = openAccountWindow(*this, LCAccountTabView::Page::SignIn);
    controller->tabView()->showPage(LCAccountTabView::Page::SignIn);
    controller->tabView()->signInViewController()->signInWithCredentials(credentials);
}

void AppDelegate::registerSetupCloudPages()
{
    // The built-in address is the maker's, which this system has no server for: only a server
    // configuration of the user's own names one.
    if (m_cloudServerSettingsCustomized && QKSetupCloudAccountServices::isCloudConfigured())
        QKSetupViewController::setCloudServices(std::make_shared<QKSetupCloudAccountServices>());
}

} // namespace rr

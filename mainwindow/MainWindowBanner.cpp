/*
 * Keeps a single banner above the main window's content and folds it away again. The
 * getting-started and cloud sign-in offers build their buttons and pass a finished banner to
 * present, which records it in m_shown. dismissOfType empties that record before the folding
 * animation starts, so the next banner can be laid while the old one is still closing. Because
 * m_shown is a QPointer, a banner destroyed elsewhere also counts as gone.
 */
#include "mainwindow/MainWindowBanner.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "platform/foundation/Log.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKTitleBarAccessoryViewController* MainWindowBanner::shown() const
{
    return m_shown;
}

bool MainWindowBanner::present(QKTitleBarAccessoryViewController* banner)
{
    if (m_shown || !banner)
        return false;
    QVBoxLayout* layout = m_host.bannerLayout();
    // Ownership moves only after the refusal above, so a banner turned away with false still
    // belongs to the caller.
    banner->setParent(m_host.bannerOwner());
    m_shown = banner;
    banner->setHidden(true);
    // Above the lock screen or the content, across the window's width.
    layout->insertWidget(0, banner->view());
    banner->animateHidden(false);
    return true;
}

void MainWindowBanner::dismissOfType(unsigned type)
{
    QKTitleBarAccessoryViewController* banner = m_shown;
    if (!banner || banner->type() != type)
        return;
    m_shown.clear();
    QPointer<QKTitleBarAccessoryViewController> folding(banner);
    banner->animateHidden(true, [folding] {
        // The banner's owner may have destroyed it during the animation; the view is then no
        // longer reachable through it.
        if (!folding)
            return;
        delete folding->view();
        // The banner's own animation calls this lambda, so the banner must outlive the call;
        // deleteLater waits for the event loop.
        folding->deleteLater();
    });
}

void MainWindowBanner::presentGettingStarted()
{
    // Checked before the buttons are made: they have no parent yet, and a refusal by present would
    // leave them without an owner.
    if (m_shown)
        return;
    auto* showTutorials = new QPushButton(QObject::tr("Show Tutorials"));
    showTutorials->setObjectName(QStringLiteral("showTutorialsButton"));
    auto* dismiss = new QPushButton(QObject::tr("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismissBannerButton"));
    for (QPushButton* button : {showTutorials, dismiss})
        button->setAutoDefault(false);
    QObject::connect(showTutorials, &QPushButton::clicked, &m_context, [this] { openGettingStarted(); });
    QObject::connect(dismiss, &QPushButton::clicked, &m_context, [this] { dismissGettingStarted(); });

    present(QKTitleBarAccessoryViewController::titleBarWithLabelText(
        QObject::tr("New to Rurureru? Getting started tutorials are available."),
        QKTitleBarAccessoryViewController::GettingStartedBanner, {showTutorials, dismiss}));
}

void MainWindowBanner::presentCloudSignIn(std::function<void()> signIn)
{
    if (m_shown)
        return;
    auto* signInButton = new QPushButton(QObject::tr("Sign In"));
    signInButton->setObjectName(QStringLiteral("cloudSignInButton"));
    auto* dismiss = new QPushButton(QObject::tr("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismissBannerButton"));
    for (QPushButton* button : {signInButton, dismiss})
        button->setAutoDefault(false);
    // The callback is copied into the lambda, because the click comes long after this method has
    // returned. Clicking does not itself fold the banner away.
    QObject::connect(signInButton, &QPushButton::clicked, &m_context, [signIn] {
        if (signIn)
            signIn();
    });
    QObject::connect(dismiss, &QPushButton::clicked, &m_context,
                     [this] { dismissOfType(QKTitleBarAccessoryViewController::CloudSignInBanner); });
    present(QKTitleBarAccessoryViewController::titleBarWithLabelText(
        QObject::tr("Password Required: sign in to Rurureru Cloud again to go on syncing."),
        QKTitleBarAccessoryViewController::CloudSignInBanner, {signInButton, dismiss}));
}

void MainWindowBanner::openGettingStarted()
{
    if (!QVBundledURLHandler::sharedHandler().openURLForKey(QKGettingStartedURLKey))
        QVLog("The getting-started tutorials could not be opened");
}

void MainWindowBanner::dismissGettingStarted()
{
    dismissOfType(QKTitleBarAccessoryViewController::GettingStartedBanner);
}

} // namespace rr

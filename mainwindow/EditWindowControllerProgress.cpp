// The main window's shared mechanisms: the progress sheet of long file work, the blocking
// operation that freezes the window while the vault is busy, the banner under the title area,
// and the cover over the content while the window is minimised.
#include "mainwindow/EditWindowController.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/ApplicationLockControl.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/PinnedToParent.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/CommandRouter.h"
#include "uikit/QKColor.h"
#include "uikit/QKSpinner.h"

#include <QEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace rr {

namespace {

// The cover of a minimised window: the brand colour and nothing else.
QWidget* makeBlockerView()
{
    auto* cover = new QWidget;
    cover->setObjectName(QStringLiteral("QVBlockerView"));
    cover->setAutoFillBackground(true);
    return cover;
}

} // namespace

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
    m_blocking.begin();
}

void EditWindowController::_finishedBlockingOperation()
{
    m_blocking.end();
}

QWidget* EditWindowController::blockedWindow() const
{
    return m_window;
}

QWidget* EditWindowController::blockedContent() const
{
    return m_contentView;
}

QWidget* EditWindowController::spinnerArea() const
{
    return m_windowLayout ? m_windowLayout->parentWidget() : nullptr;
}

void EditWindowController::blockingStateDidChange()
{
    CommandRouter::shared().revalidate();
    validateVisibleToolbarItems();
}

EditWindowController::BlockingOperation::BlockingOperation(EditWindowController& controller)
    : m_controller(&controller)
{
    controller._startedBlockingOperation();
}

EditWindowController::BlockingOperation::BlockingOperation(BlockingOperation&& other) noexcept
    : m_controller(std::move(other.m_controller))
{
    other.m_controller.clear();
}

EditWindowController::BlockingOperation::~BlockingOperation()
{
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
    return m_titleBarAccessoryViewController;
}

bool EditWindowController::presentTitleBarAccessory(QKTitleBarAccessoryViewController* banner)
{
    if (m_titleBarAccessoryViewController || !banner)
        return false;
    window();
    banner->setParent(this);
    m_titleBarAccessoryViewController = banner;
    banner->setHidden(true);
    // Above the lock screen or the content, across the window's width.
    m_windowLayout->insertWidget(0, banner->view());
    banner->animateHidden(false);
    return true;
}

void EditWindowController::dismissTitleBarAccessoryOfType(unsigned type)
{
    QKTitleBarAccessoryViewController* banner = m_titleBarAccessoryViewController;
    if (!banner || banner->type() != type)
        return;
    m_titleBarAccessoryViewController.clear();
    QPointer<QKTitleBarAccessoryViewController> folding(banner);
    banner->animateHidden(true, [folding] {
        if (!folding)
            return;
        delete folding->view();
        folding->deleteLater();
    });
}

void EditWindowController::_presentGettingStartedLinkTitleBarAccessory()
{
    if (m_titleBarAccessoryViewController)
        return;
    auto* showTutorials = new QPushButton(tr("Show Tutorials"));
    showTutorials->setObjectName(QStringLiteral("showTutorialsButton"));
    auto* dismiss = new QPushButton(tr("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismissBannerButton"));
    for (QPushButton* button : {showTutorials, dismiss})
        button->setAutoDefault(false);
    connect(showTutorials, &QPushButton::clicked, this,
            [this, showTutorials] { _clickedOpenGettingStarted(showTutorials); });
    connect(dismiss, &QPushButton::clicked, this, [this, dismiss] { _dismissGettingStartedBanner(dismiss); });

    presentTitleBarAccessory(QKTitleBarAccessoryViewController::titleBarWithLabelText(
        tr("New to Rurureru? Getting started tutorials are available."),
        QKTitleBarAccessoryViewController::GettingStartedBanner, {showTutorials, dismiss}));
}

void EditWindowController::_clickedOpenGettingStarted(QObject* sender)
{
    (void)sender;
    if (!QVBundledURLHandler::sharedHandler().openURLForKey(QKGettingStartedURLKey))
        QVLog("The getting-started tutorials could not be opened");
}

void EditWindowController::_dismissGettingStartedBanner(QObject* sender)
{
    (void)sender;
    dismissTitleBarAccessoryOfType(QKTitleBarAccessoryViewController::GettingStartedBanner);
}

// ---------------------------------------------------------------------------------------------
// Cover of the minimised window

void EditWindowController::windowStateDidChange(QEvent* event)
{
    // The window system tells of a minimise only once it has happened; nothing comes before it.
    const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    const bool isMinimized = m_window->windowState() & Qt::WindowMinimized;
    if (isMinimized && !wasMinimized)
        windowWillMiniaturize();
    else if (wasMinimized && !isMinimized)
        windowDidDeminiaturize();
}

void EditWindowController::windowWillMiniaturize()
{
    if (isApplicationLocked() || !m_window)
        return;
    QWidget* content = m_window->centralWidget();
    if (!m_blockerView) {
        m_blockerView = makeBlockerView();
        m_blockerView->setParent(content);
        new PinnedToParent(m_blockerView, [](const QRect& area) { return area; });
    }
    QPalette palette = m_blockerView->palette();
    palette.setColor(QPalette::Window, QKColor::named(QStringLiteral("rurureruBlueColor")).resolve(content));
    m_blockerView->setPalette(palette);
    m_blockerView->setGeometry(content->rect());
    m_blockerView->raise();
    m_blockerView->show();
}

void EditWindowController::windowDidDeminiaturize()
{
    // Kept, hidden, for the next time.
    if (m_blockerView && !m_blockerView->isHidden())
        m_blockerView->hide();
}

} // namespace rr

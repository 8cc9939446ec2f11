// The main window's shared mechanisms: the progress sheet of long file work, the blocking
// operation that freezes the window while the vault is busy, the banner under the title area,
// and the cover over the content while the window is minimised.
#include "mainwindow/EditWindowController.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "uikit/QKColor.h"
#include "uikit/QKSpinner.h"
#include "uikit/SubviewsEnabled.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace rr {

namespace {

constexpr int kSpinnerSide = 16;
constexpr int kSpinnerInset = 10;

struct ApplicationHooks {
    std::function<void()> startAutolockTimer;
    std::function<void()> stopAutolockTimer;
    std::function<bool()> isLocked;
};

ApplicationHooks& applicationHooks()
{
    static ApplicationHooks hooks;
    return hooks;
}

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// Escape and the close button leave the sheet up: the work it reports goes on, and once it is
// done only OK closes it.
class ProgressBarSheet : public QDialog {
  public:
    using QDialog::QDialog;
    void reject() override {}
};

// Keeps a child laid over its parent where `place` puts it, as the parent is resized.
class PinnedToParent : public QObject {
  public:
    PinnedToParent(QWidget* child, std::function<QRect(const QRect&)> place)
        : QObject(child), m_child(child), m_place(std::move(place))
    {
        child->parentWidget()->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_child->parentWidget() && event->type() == QEvent::Resize)
            apply();
        return false;
    }

  private:
    void apply() { m_child->setGeometry(m_place(m_child->parentWidget()->rect())); }

    QWidget* m_child;
    std::function<QRect(const QRect&)> m_place;
};

// The cover of a minimised window: the brand colour and nothing else.
QWidget* makeBlockerView()
{
    auto* cover = new QWidget;
    cover->setObjectName(QStringLiteral("QVBlockerView"));
    cover->setAutoFillBackground(true);
    return cover;
}

} // namespace

void EditWindowController::setAutolockHooks(std::function<void()> startAutolockTimer,
                                            std::function<void()> stopAutolockTimer)
{
    applicationHooks().startAutolockTimer = std::move(startAutolockTimer);
    applicationHooks().stopAutolockTimer = std::move(stopAutolockTimer);
}

void EditWindowController::stopAutolockTimer()
{
    call(applicationHooks().stopAutolockTimer);
}

void EditWindowController::startAutolockTimer()
{
    call(applicationHooks().startAutolockTimer);
}

void EditWindowController::setIsLockedHook(std::function<bool()> isLocked)
{
    applicationHooks().isLocked = std::move(isLocked);
}

bool EditWindowController::isApplicationLocked() const
{
    if (const auto& isLocked = applicationHooks().isLocked)
        return isLocked();
    return !m_loginDelegate || !m_loginDelegate->veilDBManager().isDatabaseUnlocked() || isShowingLoginView();
}

// ---------------------------------------------------------------------------------------------
// Progress sheet

QDialog* EditWindowController::progressSheet()
{
    if (m_progressSheet)
        return m_progressSheet;
    auto* sheet = new ProgressBarSheet(window());
    sheet->setObjectName(QStringLiteral("ProgressBar"));
    sheet->setWindowTitle(tr("Rurureru"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    m_progressMessage = new QLabel(sheet);
    m_progressMessage->setObjectName(QStringLiteral("progressMessage"));
    m_progressMessage->setWordWrap(true);
    m_progressMessage->setMinimumWidth(360);
    layout->addWidget(m_progressMessage);

    m_progressIndicator = new QProgressBar(sheet);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setTextVisible(false);
    layout->addWidget(m_progressIndicator);

    m_progressButtonOK = new QPushButton(tr("OK"), sheet);
    m_progressButtonOK->setObjectName(QStringLiteral("progressButtonOK"));
    m_progressButtonOK->setAutoDefault(false);
    m_progressButtonOK->setEnabled(false);
    m_progressButtonOK->hide();
    connect(m_progressButtonOK, &QPushButton::clicked, this,
            [this] { dismissProgressSheet(m_progressButtonOK); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_progressButtonOK);
    layout->addLayout(buttons);

    m_progressSheet = sheet;
    return sheet;
}

void EditWindowController::showProgressSheetWithMessage(const QString& message)
{
    QDialog* sheet = progressSheet();
    // The sheet is reused: OK from an earlier finish must not let the user close it mid-work.
    m_progressButtonOK->setDefault(false);
    m_progressButtonOK->setEnabled(false);
    m_progressButtonOK->hide();
    m_progressIndicator->setRange(0, 0); // busy: the style animates it
    // Shown a second time while up, it stays the one sheet and only starts over.
    if (!SheetManager::shared().sheetParent(sheet))
        SheetManager::shared().beginSheet(sheet, window());
    m_progressMessage->setText(message);
}

void EditWindowController::updateProgressSheetWithMessage(const QString& message)
{
    progressSheet();
    m_progressMessage->setText(message);
}

void EditWindowController::finishProgressSheetWithMessage(const QString& message)
{
    progressSheet();
    m_progressIndicator->setRange(0, 100);
    m_progressIndicator->setValue(m_progressIndicator->maximum());
    m_progressMessage->setText(message);
    m_progressButtonOK->setEnabled(true);
    m_progressButtonOK->show();
    m_progressButtonOK->setDefault(true); // Return presses OK
    m_progressButtonOK->setFocus(Qt::OtherFocusReason);
}

void EditWindowController::dismissProgressSheet(QObject* sender)
{
    (void)sender;
    if (!m_progressSheet || !SheetManager::shared().sheetParent(m_progressSheet))
        return;
    SheetManager::shared().endSheet(m_progressSheet, ModalResponse::OK);
    m_progressSheet->hide();
}

// ---------------------------------------------------------------------------------------------
// Blocking operations

void EditWindowController::_startedBlockingOperation()
{
    // Inner operations (a delete inside leaving edit mode) find the window frozen already.
    if (m_blockingOperations > 0) {
        ++m_blockingOperations;
        return;
    }
    call(applicationHooks().stopAutolockTimer);
    ++m_blockingOperations;
    CommandRouter::shared().revalidate();
    validateVisibleToolbarItems();
    if (QWidget* focused = m_window ? m_window->focusWidget() : nullptr) {
        m_responderBeforeStartingLargeOperation = focused;
        focused->clearFocus();
    }
    // Controls disabled for reasons of their own stay disabled afterwards.
    setSubviewsEnabled(m_contentView, false);
    if (QKSpinner* spinner = largeOperationProgressBar()) {
        spinner->raise();
        spinner->show();
        spinner->startAnimation();
    }
}

void EditWindowController::_finishedBlockingOperation()
{
    if (m_blockingOperations == 0) {
        call(applicationHooks().startAutolockTimer);
        return;
    }
    if (--m_blockingOperations > 0)
        return;
    setSubviewsEnabled(m_contentView, true);
    if (m_largeOperationProgressBar) {
        m_largeOperationProgressBar->stopAnimation();
        m_largeOperationProgressBar->hide();
    }
    // Not when the view that had focus left the window during the operation.
    QWidget* remembered = m_responderBeforeStartingLargeOperation;
    if (remembered && m_window && m_window->isAncestorOf(remembered))
        remembered->setFocus(Qt::OtherFocusReason);
    m_responderBeforeStartingLargeOperation.clear();
    CommandRouter::shared().revalidate();
    validateVisibleToolbarItems();
    call(applicationHooks().startAutolockTimer);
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
    if (m_largeOperationProgressBar || !m_windowLayout)
        return m_largeOperationProgressBar;
    // Laid over the bottom-left corner, under the source list, where no control sits.
    auto* spinner = new QKSpinner(m_windowLayout->parentWidget());
    spinner->setObjectName(QStringLiteral("largeOperationProgressBar"));
    spinner->hide();
    new PinnedToParent(spinner, [](const QRect& area) {
        return QRect(area.left() + kSpinnerInset, area.bottom() - kSpinnerInset - kSpinnerSide, kSpinnerSide,
                     kSpinnerSide);
    });
    m_largeOperationProgressBar = spinner;
    return spinner;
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

/*
 * Runs a stack of pages inside one window, and lets a whole coordinator be replaced by another and
 * come back later. The stack refers to pages weakly, and the container shows the view of the page
 * on top, with the header taken from that page. Popping past the first page hands the window back
 * to the previous coordinator, or closes it when there is none. The window owns the current
 * coordinator, which in turn owns the one it replaced. Views are unparented whenever they leave
 * the container or the window, so that deleting either does not delete them.
 */
#include "uikit/QKNavigationCoordinatorViewController.h"

#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/Workspace.h"
#include "uikit/QKBackButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {
// One switch for every coordinator in the process; when off, completions run synchronously instead
// of after the fade.
bool s_animationsEnabled = true;
constexpr int kHelpStatisticsAction = 107;
} // namespace

void QKNavigationContentViewController::viewWillAppear()
{
    // Each page brings its own wish for the back button, applied when it is about to appear; a
    // page without a coordinator has no header to change.
    if (m_coordinator) {
        m_coordinator->setDisplayBackButton(m_displayBackButton);
    }
}

QKNavigationCoordinatorViewController::QKNavigationCoordinatorViewController(QString nibName, QObject* parent)
    : ViewController(std::move(nibName), parent)
{
}

QKNavigationCoordinatorViewController::~QKNavigationCoordinatorViewController()
{
    // The pages' views live in the container only while shown; give them back to their pages.
    if (m_container) {
        // Entries can be null, because a page may be deleted while stacked. The parent check
        // leaves alone a view that has since been placed elsewhere.
        for (const auto& page : std::as_const(m_stack)) {
            if (page && page->isViewLoaded() && page->view()->parentWidget() == m_container) {
                page->view()->setParent(nullptr);
            }
        }
    }
}

void QKNavigationCoordinatorViewController::setAnimationsEnabled(bool enabled)
{
    s_animationsEnabled = enabled;
}

bool QKNavigationCoordinatorViewController::animationsEnabled()
{
    return s_animationsEnabled;
}

QWidget* QKNavigationCoordinatorViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* header = new QHBoxLayout;
    auto* backButton = new QKBackButton(tr("Back"), view);
    backButton->setCustomFontSize(13);
    m_backButton = backButton;
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_cancelButton = new QPushButton(tr("Cancel"), view);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->hide();
    m_titleLabel = new QLabel(view);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_helpButton = new QPushButton(tr("Help"), view);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    // Return belongs to the page: in a dialog window an auto-default header button would take
    // it and go back or close.
    for (QPushButton* button : {m_backButton, m_cancelButton, m_helpButton})
        button->setAutoDefault(false);
    header->addWidget(m_backButton);
    header->addWidget(m_cancelButton);
    header->addWidget(m_titleLabel, 1);
    header->addWidget(m_helpButton);
    layout->addLayout(header);
    // Holds the view of one page at a time; showPage() adds it, and a push or a pop takes the old
    // one out.
    m_container = new QWidget(view);
    m_container->setObjectName(QStringLiteral("containerView"));
    m_containerLayout = new QVBoxLayout(m_container);
    m_containerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container, 1);
    connect(m_backButton, &QPushButton::clicked, this, &QKNavigationCoordinatorViewController::back);
    connect(m_cancelButton, &QPushButton::clicked, this, &QKNavigationCoordinatorViewController::cancel);
    connect(m_helpButton, &QPushButton::clicked, this, &QKNavigationCoordinatorViewController::help);
    return view;
}

void QKNavigationCoordinatorViewController::viewWillAppear()
{
    // The first page goes in before the buttons are settled. With a cancel button the back button
    // stays hidden, whatever the page asked for.
    instantiateLandingViewController();
    if (m_displayCancelButton) {
        m_backButton->hide();
        m_cancelButton->show();
    } else {
        m_backButton->setVisible(m_displayBackButton);
    }
}

QKNavigationContentViewController* QKNavigationCoordinatorViewController::landingViewController()
{
    // The landing page is made on first use and kept for later calls. If none could be made, the
    // next call tries again.
    if (!m_landing) {
        m_landing = makeLandingViewController();
    }
    if (m_landing) {
        m_landing->setNavCoordinator(this);
    }
    return m_landing.get();
}

// Null for an empty stack, and also when the page on top has been deleted but not yet dropped.
QKNavigationContentViewController* QKNavigationCoordinatorViewController::topViewController() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.last().data();
}

void QKNavigationCoordinatorViewController::instantiateLandingViewController()
{
    // Only an empty stack is filled, so a coordinator that appears again keeps the pages it had.
    if (m_stack.isEmpty()) {
        if (QKNavigationContentViewController* landing = landingViewController()) {
            pushViewController(landing, false);
        }
    }
}

void QKNavigationCoordinatorViewController::pushViewController(QKNavigationContentViewController* page,
                                                               bool animated, Completion completion)
{
    if (!page) {
        return;
    }
    // Called for its effect: loadView() creates m_containerLayout, which is used just below.
    view();
    m_stack.append(page);
    page->setNavCoordinator(this);
    // takeAt() passes the layout item to the caller, who must delete it. Deleting the item does
    // not delete its widget, so the old page's view survives for when that page is shown again.
    if (QLayoutItem* previous = m_containerLayout->takeAt(0)) {
        if (QWidget* previousView = previous->widget()) {
            previousView->hide();
            previousView->setParent(nullptr);
        }
        delete previous;
    }
    showPage(page);
    if (animated) {
        animate(page->view(), std::move(completion));
    } else if (completion) {
        completion();
    }
}

// Takes the top page off and fades in the one below. With pages A, B and C where B has been
// deleted, popping C also drops B and shows A. When nothing is left, control leaves this
// coordinator before the completion runs. On an empty stack the call returns without running the
// completion.
void QKNavigationCoordinatorViewController::popTopViewControllerWithCompletion(Completion completion)
{
    if (m_stack.isEmpty()) {
        return;
    }
    // Kept as a guarded pointer, since the page may already be gone; in that case there is no view
    // to detach.
    const QPointer<QKNavigationContentViewController> top = m_stack.takeLast();
    if (top && top->isViewLoaded()) {
        m_containerLayout->removeWidget(top->view());
        top->view()->hide();
        top->view()->setParent(nullptr);
    }
    // Pages deleted while stacked drop out here.
    while (!m_stack.isEmpty() && !m_stack.last()) {
        m_stack.removeLast();
    }
    if (QKNavigationContentViewController* page = topViewController()) {
        page->setNavCoordinator(this);
        showPage(page);
        animate(page->view(), std::move(completion));
        return;
    }
    // Handing back may end this coordinator: the completion must not need it.
    changeToPreviousNavCoordinator();
    if (completion) {
        completion();
    }
}

// Detaches the shown view and forgets the pages without deleting them or touching the window. The
// next instantiateLandingViewController() finds an empty stack and pushes the landing page again.
void QKNavigationCoordinatorViewController::resetNavigationStack()
{
    for (const auto& page : std::as_const(m_stack)) {
        if (page && page->isViewLoaded() && page->view()->parentWidget() == m_container) {
            m_containerLayout->removeWidget(page->view());
            page->view()->hide();
            page->view()->setParent(nullptr);
        }
    }
    m_stack.clear();
}

void QKNavigationCoordinatorViewController::showPage(QKNavigationContentViewController* page)
{
    QWidget* pageView = page->view();
    // Adding the view to the layout makes it a child of the container, which the parent checks
    // elsewhere rely on.
    m_containerLayout->addWidget(pageView);
    pageView->show();
    updateHeader(page);
}

void QKNavigationCoordinatorViewController::updateHeader(QKNavigationContentViewController* page)
{
    m_titleLabel->setText(page->displayTitle());
    // help() tests the same URL again, because the page on top can change or go away after the
    // header was set.
    m_helpButton->setHidden(!page->helpURL().isValid());
    if (!page->calculatesOwnKeyViewLoop()) {
        // The default focus chain follows the widgets' order in the page.
        if (QWidget* first = page->view()->nextInFocusChain(); first && page->view()->isAncestorOf(first)) {
            // The chain runs through the whole window, so for a page without child widgets the
            // next widget lies outside it; the ancestor test keeps the focus from being moved
            // there.
            first->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Fades the page in and then runs the completion, which may be empty. The animation and its
// connection both belong to this coordinator, so if it is destroyed during the fade the completion
// does not run.
void QKNavigationCoordinatorViewController::animate(QWidget* pageView, Completion completion)
{
    if (!s_animationsEnabled) {
        if (completion) {
            completion();
        }
        return;
    }
    // The view takes ownership of the effect, and setting another one, or null, deletes it.
    auto* effect = new QGraphicsOpacityEffect(pageView);
    pageView->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kAnimationMilliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The view is captured as a guarded pointer because its page may be deleted before the fade
    // ends.
    connect(fade, &QPropertyAnimation::finished, this, [pageView = QPointer<QWidget>(pageView), completion] {
        if (pageView) {
            pageView->setGraphicsEffect(nullptr);
        }
        if (completion) {
            completion();
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QKNavigationCoordinatorViewController::changeToNavCoordinator(
    std::unique_ptr<QKNavigationCoordinatorViewController> next)
{
    // Copied to a local because takeContentViewController() sets m_window to null, and the window
    // is still needed after that.
    QKNavigationWindow* window = m_window;
    if (!next || !window) {
        return;
    }
    // Sized while this coordinator's view is still in the window, so the new content starts at the
    // same size.
    next->view()->resize(view()->size());
    QKNavigationCoordinatorViewController* incoming = next.get();
    // This coordinator must be taken out before the new one is set, because
    // setContentViewController() destroys whatever content it finds. It then lives on in the
    // newcomer's m_previous: after A changes to B, the window owns B and B owns A.
    std::unique_ptr<QKNavigationCoordinatorViewController> self = window->takeContentViewController();
    window->setContentViewController(std::move(next));
    incoming->m_previous = std::move(self);
}

void QKNavigationCoordinatorViewController::changeToPreviousNavCoordinator()
{
    QKNavigationWindow* window = m_window;
    if (!window) {
        return;
    }
    // The first coordinator in the chain has nothing to go back to, so leaving it closes the
    // window.
    if (!m_previous) {
        window->close();
        return;
    }
    m_previous->view()->resize(view()->size());
    // Moved out of the member so that the previous coordinator belongs to the window, not to this
    // one, by the time this one is deleted.
    std::unique_ptr<QKNavigationCoordinatorViewController> previous = std::move(m_previous);
    std::unique_ptr<QKNavigationCoordinatorViewController> self = window->takeContentViewController();
    window->setContentViewController(std::move(previous));
    // This coordinator may still be on the call stack (its back button, a pop's completion).
    self.release()->deleteLater();
}

void QKNavigationCoordinatorViewController::setDisplayBackButton(bool display)
{
    // The wish is stored even when it can't be applied yet, before the view is loaded or while the
    // cancel button takes the place; viewWillAppear() reads it later.
    m_displayBackButton = display;
    if (!m_displayCancelButton && m_backButton) {
        m_backButton->setVisible(display);
    }
}

void QKNavigationCoordinatorViewController::back()
{
    popTopViewController();
}

void QKNavigationCoordinatorViewController::cancel()
{
    QKNavigationWindow* window = m_window;
    if (!window) {
        return;
    }
    // A window shown as a sheet has to be ended through the SheetManager, which passes on the
    // Cancel response; any other window is simply closed.
    if (SheetManager::shared().sheetParent(window)) {
        SheetManager::shared().endSheet(window, ModalResponse::Cancel);
    } else {
        window->close();
    }
}

void QKNavigationCoordinatorViewController::help()
{
    QKNavigationContentViewController* page = topViewController();
    if (!page || !page->helpURL().isValid()) {
        return;
    }
    Workspace::openURL(page->helpURL());
    // The help page is opened first and does not depend on statistics: without a shared messenger,
    // nothing is posted.
    if (auto messenger = QVStatisticsMessenger::sharedMessenger()) {
        messenger->postObject({{QStringLiteral("action"),
                                QVStatisticsMessenger::nameForStatisticsAction(kHelpStatisticsAction)},
                               {QStringLiteral("URL"), page->helpURL().toString()}},
                              3);
    }
}

QKNavigationWindow::QKNavigationWindow(QWidget* parent) : QDialog(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QKNavigationWindow::~QKNavigationWindow()
{
    // Detaches and destroys the content while the layout still exists. Left in place, its view
    // would be a child of the dialog and be deleted along with it.
    takeContentViewController().reset();
}

void QKNavigationWindow::setContentViewController(
    std::unique_ptr<QKNavigationCoordinatorViewController> content)
{
    // Whatever content is still here is destroyed, so a caller who wants to keep it must take it
    // out first. Passing null just empties the window.
    takeContentViewController().reset();
    m_content = std::move(content);
    if (m_content) {
        m_content->m_window = this;
        QWidget* contentView = m_content->view();
        m_layout->addWidget(contentView);
        contentView->show();
    }
}

// Hands ownership to the caller and leaves the window empty; the result is null when there was no
// content. The back pointer is cleared too, so a coordinator outside a window ignores requests to
// switch, cancel or close.
std::unique_ptr<QKNavigationCoordinatorViewController> QKNavigationWindow::takeContentViewController()
{
    if (m_content) {
        m_content->m_window = nullptr;
        // view() would build a view that was never loaded, just to remove it again.
        if (m_content->isViewLoaded()) {
            QWidget* contentView = m_content->view();
            m_layout->removeWidget(contentView);
            contentView->hide();
            contentView->setParent(nullptr);
        }
    }
    return std::move(m_content);
}

} // namespace rr

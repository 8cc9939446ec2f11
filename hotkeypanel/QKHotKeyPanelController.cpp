#include "hotkeypanel/QKHotKeyPanelController.h"

#include "platform/foundation/Localization.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace rr {

QKHotKeyPanelController::QKHotKeyPanelController(QObject* parent) : WindowController(NibName, parent) {}

QWidget* QKHotKeyPanelController::makeWindow()
{
    // Stays on top of other windows, as the panel floats above whatever the user works in.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setObjectName(NibName);
    panel->setWindowTitle(L("Rurureru"));
    auto* stack = new QStackedWidget(panel);
    stack->setObjectName(QStringLiteral("panelViews"));
    auto* login = new QLabel(L("Rurureru is locked."), stack);
    login->setObjectName(QStringLiteral("loginView"));
    auto* results = new QListWidget(stack);
    results->setObjectName(QStringLiteral("searchResultsView"));
    stack->addWidget(login);
    stack->addWidget(results);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(stack);
    panel->resize(480, 320);
    panel->installEventFilter(this);
    return panel;
}

void QKHotKeyPanelController::showView(View view)
{
    m_view = view;
    if (auto* stack = window()->findChild<QStackedWidget*>(QStringLiteral("panelViews")))
        stack->setCurrentIndex(view == View::Login ? 0 : 1);
}

void QKHotKeyPanelController::showWindow()
{
    const bool locked = !m_delegate || m_delegate->isVaultLocked();
    showView(locked ? View::Login : View::SearchResults);
    WindowController::showWindow();
}

void QKHotKeyPanelController::close()
{
    if (isWindowLoaded() && (!m_delegate || m_delegate->isVaultLocked())) {
        if (auto* results = window()->findChild<QListWidget*>(QStringLiteral("searchResultsView")))
            results->clear();
        if (window()->isVisible() && m_view != View::Login)
            showView(View::Login);
    }
    WindowController::close();
}

bool QKHotKeyPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && isWindowLoaded() && watched == window())
        m_showWindowCalled = false;
    return WindowController::eventFilter(watched, event);
}

} // namespace rr

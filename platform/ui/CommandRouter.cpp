#include "platform/ui/CommandRouter.h"

#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace rr {

namespace {
const char* const CommandProperty = "rr_command";
const char* const KindProperty = "rr_itemKind";
const char* const WatchedProperty = "rr_menuWatched";

// A key pressed again behind queued work (retryUnhandledShortcut): it is never pressed a third time.
class RetriedKeyEvent : public QKeyEvent {
  public:
    using QKeyEvent::QKeyEvent;
};

void appendOnce(QList<Responder*>& chain, Responder* responder)
{
    if (responder && !chain.contains(responder))
        chain.append(responder);
}

bool isMenuFocus(const QWidget* widget)
{
    return widget->window()->windowType() == Qt::Popup || qobject_cast<const QMenuBar*>(widget);
}
} // namespace

CommandRouter& CommandRouter::shared()
{
    static CommandRouter router;
    return router;
}

CommandRouter::CommandRouter(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && !isMenuFocus(now))
            m_focusBeforeMenus = now;
        revalidate();
    });
}

CommandRouter::~CommandRouter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QList<Responder*> CommandRouter::responderChain(QWidget* firstResponder) const
{
    QWidget* start = firstResponder ? firstResponder : QApplication::focusWidget();
    // A menu opened from the keyboard, or the menu bar walked with the keys, holds the focus
    // meanwhile: the commands are still those of the window the menu belongs to, from the
    // widget that had the focus there.
    if (!firstResponder && start && isMenuFocus(start)) {
        QWidget* active = QApplication::activeWindow();
        // The menu bar walked with the keys took the focus from a widget of its own window.
        if (m_focusBeforeMenus && active && m_focusBeforeMenus->window() == active &&
            m_focusBeforeMenus->isVisible()) {
            start = m_focusBeforeMenus;
        } else if (active && active != start->window()) {
            QWidget* focusThere = active->focusWidget();
            start = focusThere && !qobject_cast<QMenuBar*>(focusThere) ? focusThere : active;
        } else if (qobject_cast<QMenuBar*>(start)) {
            start = start->window();
        }
    }
    if (!start)
        start = QApplication::activeWindow();
    QList<Responder*> chain;
    m_textSelection.setWidget(start);
    if (m_textSelection.hasSelection())
        chain.append(&m_textSelection);
    if (start) {
        QWidget* widget = start;
        for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
            appendOnce(chain, dynamic_cast<Responder*>(widget));
            appendOnce(chain, ViewController::controllerOf(widget));
        }
        if (WindowController* controller = WindowController::controllerOf(start->window())) {
            appendOnce(chain, controller);
            appendOnce(chain, controller->document());
        }
    }
    appendOnce(chain, m_applicationDelegate);
    return chain;
}

Responder* CommandRouter::targetForCommand(const QString& command, QWidget* firstResponder) const
{
    for (Responder* responder : responderChain(firstResponder))
        if (responder->respondsToCommand(command))
            return responder;
    return nullptr;
}

ValidationState CommandRouter::validate(const ValidatedItem& item, ValidationState proposed,
                                        QWidget* firstResponder) const
{
    Responder* target = targetForCommand(item.command, firstResponder);
    if (!target) {
        proposed.enabled = false;
        return proposed;
    }
    proposed.enabled = true;
    return target->validateItem(item, proposed);
}

bool CommandRouter::canPerform(const QString& command, QWidget* firstResponder) const
{
    return validate({command, ValidatedItem::Kind::Other, {}}, {}, firstResponder).enabled;
}

bool CommandRouter::perform(const QString& command, QObject* sender, QWidget* firstResponder)
{
    Responder* target = targetForCommand(command, firstResponder);
    if (!target)
        return false;
    ValidatedItem item{command, ValidatedItem::Kind::Other, {}};
    ValidationState proposed;
    if (auto* action = qobject_cast<QAction*>(sender)) {
        item = itemOf(*action);
        proposed = ValidationState::of(*action);
    }
    proposed.enabled = true;
    if (!target->validateItem(item, proposed).enabled)
        return false;
    target->performCommand(command, sender);
    return true;
}

void CommandRouter::bind(QAction* action, const QString& command, ValidatedItem::Kind kind)
{
    if (!action)
        return;
    if (commandOf(action).isEmpty()) {
        connect(action, &QAction::triggered, this, [this, action] { perform(commandOf(action), action); });
        m_actions.append(action);
    }
    action->setProperty(CommandProperty, command);
    action->setProperty(KindProperty, static_cast<int>(kind));
}

QString CommandRouter::commandOf(const QAction* action)
{
    return action ? action->property(CommandProperty).toString() : QString();
}

ValidatedItem CommandRouter::itemOf(const QAction& action)
{
    return {commandOf(&action), static_cast<ValidatedItem::Kind>(action.property(KindProperty).toInt()),
            action.data()};
}

void CommandRouter::validateAction(QAction* action)
{
    if (!action || commandOf(action).isEmpty())
        return;
    validate(itemOf(*action), ValidationState::of(*action)).applyTo(*action);
}

void CommandRouter::watchMenu(QMenu* menu)
{
    if (!menu || menu->property(WatchedProperty).toBool())
        return;
    menu->setProperty(WatchedProperty, true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
}

void CommandRouter::validateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        validateAction(action);
        if (action->menu())
            watchMenu(action->menu());
    }
}

void CommandRouter::revalidate()
{
    m_actions.removeIf([](const QPointer<QAction>& action) { return action.isNull(); });
    const QList<QPointer<QAction>> actions = m_actions;
    for (const QPointer<QAction>& action : actions)
        validateAction(action);
}

bool CommandRouter::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut fires only for an enabled action, and the state it depends on may have
    // changed since the action was last validated.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        const QList<QPointer<QAction>> actions = m_actions;
        for (const QPointer<QAction>& action : actions) {
            if (action && action->shortcuts().contains(pressed))
                validateAction(action);
        }
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        retryUnhandledShortcut(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

void CommandRouter::retryUnhandledShortcut(QWidget* window, const QKeyEvent& key)
{
    // A key press reaching the window found no widget that wanted it and no enabled action. Qt
    // hands over all input waiting for the program before the work the program queued for
    // itself, so work queued before the key was pressed (a save report that ends a blocking
    // state) may not have run yet: the key is pressed once more behind it, as the user did.
    // Qt tries the shortcuts of a key the program sends itself, with their usual reach.
    if (key.isAutoRepeat() || dynamic_cast<const RetriedKeyEvent*>(&key))
        return;
    const QKeySequence pressed(key.keyCombination());
    const QList<QPointer<QAction>> actions = m_actions;
    for (const QPointer<QAction>& action : actions) {
        if (action && !action->isEnabled() && action->shortcuts().contains(pressed)) {
            QCoreApplication::postEvent(
                window, new RetriedKeyEvent(QEvent::KeyPress, key.key(), key.modifiers(), key.text()));
            return;
        }
    }
}

} // namespace rr

#pragma once

#include "platform/ui/Responder.h"
#include "platform/ui/TextSelectionResponder.h"
#include "platform/ui/ValidationState.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace rr {

// The responder chain: text selected in the focused widget (TextSelectionResponder), the
// focused widget and its ancestors (each followed by its view
// controller), the window's controller, that controller's document, then the application
// delegate. A command goes to the first responder that implements it; that target's
// validation decides whether items bound to the command are enabled, hidden, titled or checked.
// Bound actions are validated before their menu shows, before their shortcut fires and when
// the focus moves.
class CommandRouter : public QObject {
    Q_OBJECT
  public:
    static CommandRouter& shared();
    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;

    // Not owned; must outlive its use here.
    void setApplicationDelegate(Responder* delegate) { m_applicationDelegate = delegate; }
    Responder* applicationDelegate() const { return m_applicationDelegate; }

    // The chain from a widget; without one, from the focused widget, else the active window.
    QList<Responder*> responderChain(QWidget* firstResponder = nullptr) const;
    Responder* targetForCommand(const QString& command, QWidget* firstResponder = nullptr) const;

    // Disabled when no responder implements the command; otherwise what its target says.
    ValidationState validate(const ValidatedItem& item, ValidationState proposed,
                             QWidget* firstResponder = nullptr) const;
    bool canPerform(const QString& command, QWidget* firstResponder = nullptr) const;
    // Validates first: a disabled command is not performed. Answers whether it was.
    bool perform(const QString& command, QObject* sender = nullptr, QWidget* firstResponder = nullptr);

    // Triggering the action performs the command.
    void bind(QAction* action, const QString& command,
              ValidatedItem::Kind kind = ValidatedItem::Kind::MenuItem);
    static QString commandOf(const QAction* action);
    // Validates the menu's bound actions (and those of its submenus) each time it is about to show.
    void watchMenu(QMenu* menu);
    void validateAction(QAction* action);
    // Every bound action, for a change of state that items show (a lock, a sync, a selection).
    void revalidate();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static ValidatedItem itemOf(const QAction& action);
    // A shortcut of a disabled action, pressed with no widget taking the key, is pressed again
    // once the work queued before it has run.
    void retryUnhandledShortcut(QWidget* window, const QKeyEvent& key);
    void validateMenu(QMenu* menu);

    Responder* m_applicationDelegate = nullptr;
    QList<QPointer<QAction>> m_actions;
    // Stands for the widget each chain starts from.
    mutable TextSelectionResponder m_textSelection;
    // The widget that had the focus before a menu or the menu bar took it: the commands are still
    // its own meanwhile.
    QPointer<QWidget> m_focusBeforeMenus;
};

} // namespace rr

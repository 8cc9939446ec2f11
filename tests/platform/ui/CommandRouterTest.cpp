/*
 * Checks how a command string finds its target along a chain of responders, and how that target's
 * validation decides what menu items and shortcuts do. The fixture builds a live chain of focused
 * line edit, view controller, window controller, document and application delegate, all recording
 * stubs whose commands a test switches on or off. A test fills the `enabled` maps, sends a command
 * through the router, a menu signal or a key press, and reads `performed` to see who acted. The
 * window has to be shown and the line edit focused first, since the router starts its chain at the
 * focus when it is given no widget.
 */
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

using rr::CommandRouter;
using rr::ValidatedItem;
using rr::ValidationState;

namespace {

// Implements the commands it is given; each one's enabled state is a switch the test flips.
template <class Base> struct Implementing : Base {
    using Base::Base;
    // Prefix of the entries in `performed`, so that a test can tell which responder ran a command.
    QString name;
    // A key says that the command is implemented, its value whether it is enabled. An entry of
    // false still claims the command; a missing key lets the search go on to the next responder.
    std::map<QString, bool> enabled;
    QStringList performed;

    bool respondsToCommand(const QString& command) const override { return enabled.count(command) > 0; }
    void performCommand(const QString& command, QObject*) override
    {
        performed.append(name + QLatin1Char(':') + command);
    }
    // Starts from the proposed state and changes only what the command calls for; the other fields
    // keep their proposed values.
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override
    {
        // at() throws for a missing key, so this may run only for a command that
        // respondsToCommand() has accepted.
        proposed.enabled = enabled.at(item.command);
        if (item.command == QLatin1String("toggleFavoriteStatus:"))
            proposed.check = ValidationState::Check::Mixed;
        if (item.command == QLatin1String("showBackups:"))
            proposed.hidden = true;
        if (item.command == QLatin1String("undo:"))
            proposed.title = QStringLiteral("Undo Typing");
        return proposed;
    }
};
using Commands = Implementing<rr::Responder>;

// A real line edit that is also a responder, so the chain can begin at the widget holding the
// focus.
struct Field : QLineEdit, Commands {};

// Puts the field into a view of its own. `field` is null until view() has called loadView() for
// the first time.
class Pane : public Implementing<rr::ViewController> {
  public:
    Pane() : Implementing(QStringLiteral("EntryView")) {}
    Field* field = nullptr;

  protected:
    QWidget* loadView() override
    {
        auto* view = new QWidget;
        // The layout makes the field a child of `view`, which deletes it; `field` is a borrowed
        // pointer.
        field = new Field;
        (new QVBoxLayout(view))->addWidget(field);
        return view;
    }
};

// Its window holds the pane's view, so building the window also builds the pane's view and the
// field.
class MainWindow : public Implementing<rr::WindowController> {
  public:
    MainWindow() : Implementing(QStringLiteral("EditWindowController")) {}
    Pane pane;

  protected:
    QWidget* makeWindow() override
    {
        auto* window = new QWidget;
        (new QVBoxLayout(window))->addWidget(pane.view());
        return window;
    }
};

using Vault = Implementing<rr::Document>;

class Chain : public ::testing::Test {
  protected:
    void SetUp() override
    {
        document.addWindowController(controller);
        router.setApplicationDelegate(&delegate);
        // Showing builds the window and with it the field, so field() must not be used before this
        // line.
        controller->showWindow();
        // A widget gets the keyboard focus only in the active window, so activation comes before
        // setFocus().
        QApplication::setActiveWindow(controller->window());
        controller->pane.view(); // made with the window
        field()->setFocus();
        field()->name = QStringLiteral("field");
        controller->pane.name = QStringLiteral("pane");
        controller->name = QStringLiteral("window");
        document.name = QStringLiteral("document");
        delegate.name = QStringLiteral("app");
    }
    Field* field() { return controller->pane.field; }

    Vault document;
    MainWindow* controller = new MainWindow; // adopted by the document
    // Declared before the router, so the router is destroyed first and the delegate it was given
    // by address outlives it.
    Commands delegate;
    CommandRouter router;
};

} // namespace

TEST_F(Chain, RunsFromTheFocusedWidgetThroughControllersAndDocumentToTheApplication)
{
    const QList<rr::Responder*> chain = router.responderChain(field());
    // Only the first two and last three entries are pinned; others may lie between. In a chain of
    // exactly five, mid(2) gives the last three.
    ASSERT_GE(chain.size(), 5);
    // The cast yields the address of the Responder part, which differs from that of the QLineEdit
    // part.
    EXPECT_EQ(chain[0], static_cast<rr::Responder*>(field()));
    EXPECT_EQ(chain[1], static_cast<rr::Responder*>(&controller->pane));
    EXPECT_EQ(chain.mid(chain.size() - 3), (QList<rr::Responder*>{controller, &document, &delegate}));
    EXPECT_EQ(router.responderChain(), chain) << "without a widget the chain starts at the focus";
}

// While a menu of the window is open from the keyboard it holds the focus; its items are still
// validated for the window, from the widget that had the focus there.
TEST_F(Chain, AMenuHoldingTheFocusLeavesTheChainToTheWindowItBelongsTo)
{
    // Taken while the field has the focus, as the reference for the chain once the menu has it.
    const QList<rr::Responder*> chain = router.responderChain(field());
    QMenu menu(controller->window());
    menu.addAction(QStringLiteral("Item"));
    menu.popup(controller->window()->mapToGlobal(QPoint(10, 10)));
    menu.setFocus();
    // Without the focus in the menu the comparison would prove nothing, so the test is skipped
    // instead of passing.
    if (QApplication::focusWidget() != &menu)
        GTEST_SKIP() << "the platform did not give the menu the focus";
    EXPECT_EQ(router.responderChain(), chain);
    menu.close();
}

TEST_F(Chain, TheFirstResponderThatImplementsACommandIsItsTargetEvenWhenItSaysNo)
{
    // copy: has two implementers, both enabled; delete: has two, the nearer one disabled;
    // lockApplication: is found only at the far end, and paste: nowhere.
    field()->enabled[QStringLiteral("copy:")] = true;
    document.enabled[QStringLiteral("copy:")] = true;
    controller->enabled[QStringLiteral("delete:")] = false;
    document.enabled[QStringLiteral("delete:")] = true;
    delegate.enabled[QStringLiteral("lockApplication:")] = true;

    EXPECT_TRUE(router.perform(QStringLiteral("copy:")));
    EXPECT_TRUE(router.perform(QStringLiteral("lockApplication:")));
    EXPECT_FALSE(router.canPerform(QStringLiteral("delete:")));
    EXPECT_FALSE(router.perform(QStringLiteral("delete:"))) << "a disabled target is not passed over";
    EXPECT_FALSE(router.canPerform(QStringLiteral("paste:")));
    EXPECT_FALSE(router.perform(QStringLiteral("paste:")));
    EXPECT_EQ(field()->performed, QStringList{QStringLiteral("field:copy:")});
    // The document had both copy: and delete: enabled, so its empty list shows that neither got
    // past the nearer responder.
    EXPECT_TRUE(document.performed.isEmpty());
    EXPECT_EQ(delegate.performed, QStringList{QStringLiteral("app:lockApplication:")});
}

TEST_F(Chain, MenuItemsAreValidatedBeforeTheMenuShows)
{
    // All three are enabled at the window controller, so the differences between the items come
    // from validateItem().
    controller->enabled = {{QStringLiteral("toggleFavoriteStatus:"), true},
                           {QStringLiteral("showBackups:"), true},
                           {QStringLiteral("undo:"), true}};
    QMenu menu;
    QAction* favorite = menu.addAction(QStringLiteral("Favorite"));
    QAction* backups = menu.addAction(QStringLiteral("Backups"));
    QAction* undo = menu.addAction(QStringLiteral("Undo"));
    QAction* unknown = menu.addAction(QStringLiteral("Nobody's"));
    router.bind(favorite, QStringLiteral("toggleFavoriteStatus:"));
    router.bind(backups, QStringLiteral("showBackups:"));
    router.bind(undo, QStringLiteral("undo:"));
    router.bind(unknown, QStringLiteral("nobody:"));
    router.watchMenu(&menu);

    // Emitting the signal by hand validates the items without opening the menu.
    emit menu.aboutToShow();
    EXPECT_TRUE(favorite->isEnabled());
    // QAction has no third check state. A mixed item is therefore checkable but unchecked, of()
    // reads the real state back, and the icon carries the mark.
    EXPECT_TRUE(favorite->isCheckable());
    EXPECT_FALSE(favorite->isChecked());
    EXPECT_EQ(ValidationState::of(*favorite).check, ValidationState::Check::Mixed);
    EXPECT_FALSE(favorite->icon().isNull()) << "a mixed state shows as a mark";
    EXPECT_FALSE(backups->isVisible());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Typing"));
    // A new action starts enabled; this one was switched off because no responder implements its
    // command.
    EXPECT_FALSE(unknown->isEnabled());

    // Validation also works without a QAction: the state comes back as a value, with the title the
    // window controller gave it.
    const ValidationState direct =
        router.validate({QStringLiteral("undo:"), ValidatedItem::Kind::ToolbarItem, {}}, {});
    EXPECT_TRUE(direct.enabled);
    EXPECT_EQ(direct.title, QStringLiteral("Undo Typing"));
}

TEST_F(Chain, AShortcutIsValidatedAgainstTheStateWhenItIsPressed)
{
    QWidget* window = controller->window();
    // A window shortcut fires only while its window is active, so the key presses have to wait for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field()->setFocus();
    auto* remove = new QAction(QStringLiteral("Delete"), window);
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    window->addAction(remove);
    router.bind(remove, QStringLiteral("delete:"));

    // validateAction() copies the false into the action. The map then changes behind its back, so
    // the key press meets an action that is still disabled but whose target would accept the
    // command.
    controller->enabled[QStringLiteral("delete:")] = false;
    router.validateAction(remove);
    ASSERT_FALSE(remove->isEnabled());
    controller->enabled[QStringLiteral("delete:")] = true; // the state changed; nothing revalidated
    QTest::keyClick(field(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(controller->performed, QStringList{QStringLiteral("window:delete:")});

    controller->enabled[QStringLiteral("delete:")] = false;
    // The first key press left the action enabled, so the staleness now runs the other way:
    // enabled action, disabled target.
    ASSERT_TRUE(remove->isEnabled());
    QTest::keyClick(field(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(controller->performed.size(), 1) << "a stale enabled state does not let it through";
}

// Qt hands over all waiting input before the work the program queued for itself; a shortcut
// pressed right after a change that queued its own enabling (a save report ending a blocking
// state) is tried again behind that work, unless a widget took the key.
TEST_F(Chain, AShortcutPressedBeforeQueuedWorkEnablesItRunsOnceThatWorkHasRun)
{
    QWidget* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field()->setFocus();
    // Makes an action that starts out disabled both in the controller's map and in the QAction
    // itself.
    auto bound = [&](const QString& command, QKeySequence shortcut) {
        auto* action = new QAction(command, window);
        action->setShortcut(shortcut);
        window->addAction(action);
        router.bind(action, command);
        controller->enabled[command] = false;
        router.validateAction(action);
        return action;
    };
    bound(QStringLiteral("quit:"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Never enabled later, so this is the command that a second try must still refuse.
    bound(QStringLiteral("lock:"), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The line edit takes Ctrl+A (select all) itself.
    bound(QStringLiteral("selectAll:"), QKeySequence(Qt::CTRL | Qt::Key_A));

    // A queued call waits for the event loop, so the change takes effect only after the three key
    // presses below.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            controller->enabled[QStringLiteral("quit:")] = true;
            controller->enabled[QStringLiteral("selectAll:")] = true;
        },
        Qt::QueuedConnection);
    QTest::keyClick(field(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(field(), Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(controller->performed.isEmpty()) << "nothing runs before the queued work";
    // Two rounds leave room for a retry that is itself queued while the first round delivers the
    // change.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->performed, QStringList{QStringLiteral("window:quit:")})
        << "a command still disabled, or a key a widget took, does not run late";
}

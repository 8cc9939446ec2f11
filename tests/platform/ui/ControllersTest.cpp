/*
 * Checks how window and view controllers build their content on first use, in which order their
 * hooks run, and who owns the widget in the end. Stub controllers and a stub document log their
 * hooks as they are called, and the tests compare the log with the expected order. Further steps
 * cover closing, window frames stored by name in the user defaults, and the way from a widget back
 * to its controller.
 */
#include "platform/foundation/Paths.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Shared by Sheet and Owner, so that calls on a controller and on its document form one sequence.
// A test that compares it has to clear it first.
QStringList g_events;

class Sheet : public rr::WindowController {
  public:
    Sheet() : WindowController(QStringLiteral("PasswordReset")) {}
    QPushButton* submitButton = nullptr; // outlet
    bool closed = false;

  protected:
    QWidget* makeWindow() override
    {
        g_events.append(QStringLiteral("makeWindow"));
        auto* window = new QWidget;
        submitButton = new QPushButton(QStringLiteral("Change"), window);
        return window;
    }
    void windowWillLoad() override { g_events.append(QStringLiteral("windowWillLoad")); }
    void windowDidLoad() override
    {
        // Records whether the button already existed, which shows that the hook runs after
        // makeWindow().
        g_events.append(submitButton ? QStringLiteral("windowDidLoad with outlets")
                                     : QStringLiteral("windowDidLoad"));
    }
    void windowWillClose() override { closed = true; }
};

class Owner : public rr::Document {
  protected:
    void windowControllerWillLoadNib(rr::WindowController*) override
    {
        g_events.append(QStringLiteral("documentWillLoad"));
    }
    void windowControllerDidLoadNib(rr::WindowController*) override
    {
        g_events.append(QStringLiteral("documentDidLoad"));
    }
};

class Popover : public rr::ViewController {
  public:
    Popover() : ViewController(QStringLiteral("QKPopover")) {}
    QLabel* label = nullptr;
    // Kept per popover, unlike g_events, so two of them do not mix their entries.
    QStringList seen;

  protected:
    QWidget* loadView() override
    {
        auto* view = new QWidget;
        label = new QLabel(view);
        seen.append(QStringLiteral("loadView"));
        return view;
    }
    void viewDidLoad() override { seen.append(QStringLiteral("viewDidLoad")); }
    void viewWillAppear() override { seen.append(QStringLiteral("willAppear")); }
    void viewDidAppear() override { seen.append(QStringLiteral("didAppear")); }
    void viewWillDisappear() override { seen.append(QStringLiteral("willDisappear")); }
    void viewDidDisappear() override { seen.append(QStringLiteral("didDisappear")); }
};

} // namespace

TEST(WindowController, BuildsTheWindowOnceInOrderAndTellsTheDocument)
{
    g_events.clear();
    Owner document;
    auto* sheet = new Sheet;
    document.addWindowController(sheet);
    // Adding the controller makes the document its QObject parent but builds no window yet.
    EXPECT_EQ(sheet->parent(), &document);
    EXPECT_FALSE(sheet->isWindowLoaded());
    // While no controller has loaded a window, the document answers with the application's active
    // one.
    EXPECT_EQ(document.windowForSheet(), QApplication::activeWindow()) << "no window yet";

    QWidget* window = sheet->window();
    // The second call returns the same widget and logs nothing, as the single run of events below
    // shows.
    EXPECT_EQ(sheet->window(), window);
    EXPECT_EQ(g_events,
              (QStringList{QStringLiteral("windowWillLoad"), QStringLiteral("documentWillLoad"),
                           QStringLiteral("makeWindow"), QStringLiteral("windowDidLoad with outlets"),
                           QStringLiteral("documentDidLoad")}));
    EXPECT_EQ(rr::WindowController::controllerOf(window), sheet);
    EXPECT_EQ(document.windowForSheet(), window);

    document.showWindows();
    EXPECT_TRUE(window->isVisible());
    sheet->close();
    EXPECT_TRUE(sheet->closed);

    // A QPointer turns null when its widget is destroyed, so the last check never touches the
    // deleted window.
    QPointer<QWidget> watched = window;
    // Removing clears the controller's document; the test then deletes the controller itself.
    document.removeWindowController(sheet);
    EXPECT_EQ(sheet->document(), nullptr);
    delete sheet;
    EXPECT_TRUE(watched.isNull()) << "the controller owns its window";
}

TEST(WindowController, FramesAreSavedAndRestoredByNameInTheUserDefaults)
{
    // Declared before the sheets, so it is destroyed after them.
    rr::test::TemporaryHome home;
    const QRect frame(40, 50, 420, 310);
    {
        Sheet first;
        first.window()->setGeometry(frame);
        first.showWindow();
        first.setWindowFrameAutosaveName(QStringLiteral("EditWindowAutosaveFrame"));
        // Set again after showing and naming, so that close() saves exactly this frame whatever
        // those calls did to it.
        first.window()->setGeometry(frame);
        first.close(); // closing saves at once
    }
    ASSERT_TRUE(QFile::exists(rr::Paths::standardDefaultsFile()));
    EXPECT_TRUE(QSettings(rr::Paths::standardDefaultsFile(), QSettings::IniFormat)
                    .contains(QStringLiteral("WindowFrames/EditWindowAutosaveFrame")));

    // The first sheet is gone by now, so the second has to get its frame from the stored defaults.
    // Setting the name is enough to restore it.
    Sheet second;
    second.setWindowFrameAutosaveName(QStringLiteral("EditWindowAutosaveFrame"));
    EXPECT_EQ(second.windowFrameAutosaveName(), QStringLiteral("EditWindowAutosaveFrame"));
    EXPECT_EQ(second.window()->geometry().size(), frame.size());
    EXPECT_EQ(second.window()->geometry().topLeft(), frame.topLeft());

    Sheet third;
    // A name without a stored frame is answered with false.
    EXPECT_FALSE(third.setWindowFrameUsingName(QStringLiteral("NeverSaved")));
    second.window()->resize(300, 200);
    // Saves under a name other than the autosave name; the third sheet then takes the 300 by 200
    // size from that entry.
    second.saveWindowFrameUsingName(QStringLiteral("Copy"));
    EXPECT_TRUE(third.setWindowFrameUsingName(QStringLiteral("Copy")));
    EXPECT_EQ(third.window()->size(), QSize(300, 200));
}

TEST(ViewController, LoadsOnceFollowsAppearanceAndOwnsAnUnplacedView)
{
    // Lives outside the inner scopes, so it can be checked after each popover is destroyed.
    QPointer<QWidget> view;
    {
        Popover popover;
        view = popover.view();
        EXPECT_EQ(popover.view(), view.data());
        EXPECT_NE(popover.label, nullptr);
        EXPECT_EQ(rr::ViewController::controllerOf(view), &popover);
        // Showing and hiding each drive a pair of hooks, will before did, while loading is not
        // repeated.
        view->show();
        view->hide();
        EXPECT_EQ(popover.seen,
                  (QStringList{QStringLiteral("loadView"), QStringLiteral("viewDidLoad"),
                               QStringLiteral("willAppear"), QStringLiteral("didAppear"),
                               QStringLiteral("willDisappear"), QStringLiteral("didDisappear")}));
    }
    EXPECT_TRUE(view.isNull());

    // Outlives the second popover and, as the parent of its view, keeps that view alive.
    QWidget host;
    {
        Popover placed;
        (new QVBoxLayout(&host))->addWidget(placed.view());
        view = placed.view();
    }
    EXPECT_FALSE(view.isNull()) << "a view placed in another widget belongs to it";
    // The view survives, but it no longer leads to the destroyed controller.
    EXPECT_EQ(rr::ViewController::controllerOf(view), nullptr);
}

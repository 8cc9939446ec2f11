/*
 * Drives the navigation coordinator through pushing, going back, animating, handing the window to
 * another coordinator and cancelling, then checks the back button's chevron and the animated check
 * mark. Wizard holds the window and sets the animation switch; its show() puts a Coordinator in
 * the window, which makes a Page as its landing page. The tests then push pages of their own and
 * read the header and the visibility of the views. The switch is static, shared by all
 * coordinators, so Wizard turns it off again when destroyed.
 */
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "tests/uikit/KitTestSupport.h"
#include "uikit/QKAnimatedCheckMarkView.h"
#include "uikit/QKBackButton.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace rr;

namespace {

class Page : public QKNavigationContentViewController {
  public:
    explicit Page(const QString& title, QObject* parent = nullptr)
        : QKNavigationContentViewController(title, parent)
    {
        setTitle(title);
    }

  protected:
    QWidget* loadView() override
    {
        auto* view = new QWidget;
        (new QLineEdit(view))->setObjectName(title());
        return view;
    }
};

class Coordinator : public QKNavigationCoordinatorViewController {
  public:
    explicit Coordinator(QString landingTitle)
        : QKNavigationCoordinatorViewController(QStringLiteral("Test")),
          m_landingTitle(std::move(landingTitle))
    {
    }

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override
    {
        return std::make_unique<Page>(m_landingTitle);
    }

  private:
    QString m_landingTitle;
};

struct Wizard {
    explicit Wizard(bool animations = false)
    {
        QKNavigationCoordinatorViewController::setAnimationsEnabled(animations);
    }
    ~Wizard() { QKNavigationCoordinatorViewController::setAnimationsEnabled(false); }

    Coordinator* show(const QString& landing = QStringLiteral("Landing"))
    {
        auto coordinator = std::make_unique<Coordinator>(landing);
        // Taken before the move: the window receives the coordinator, and this pointer is how the
        // tests still reach it.
        Coordinator* raw = coordinator.get();
        window->setContentViewController(std::move(coordinator));
        window->resize(500, 400);
        EXPECT_TRUE(test::showAndExpose(*window));
        return raw;
    }

    std::unique_ptr<QKNavigationWindow> window = std::make_unique<QKNavigationWindow>();
};

QString shownTitle(QKNavigationCoordinatorViewController* coordinator)
{
    // Reads the label itself, so the tests check what the header shows and not only what a page
    // was given.
    return coordinator->titleLabel()->text();
}

} // namespace

TEST(QKNavigationCoordinator, PushedPagesFollowEachOtherInTheHeader)
{
    Wizard wizard;
    Coordinator* coordinator = wizard.show();
    ASSERT_EQ(coordinator->navigationStack().size(), 1); // the landing page, pushed on appearing
    EXPECT_EQ(shownTitle(coordinator), QStringLiteral("Landing"));
    EXPECT_TRUE(coordinator->helpButton()->isHidden());
    EXPECT_TRUE(coordinator->backButton()->isVisible());

    Page withHelp(QStringLiteral("Second"));
    // The second page has a help link and no back button, the reverse of the landing page, so both
    // header buttons must change on the push and change again on back().
    withHelp.setHelpURL(QUrl(QStringLiteral("https://example.com/help")));
    withHelp.setDisplayBackButton(false);
    bool completed = false;
    coordinator->pushViewController(&withHelp, false, [&] { completed = true; });
    EXPECT_TRUE(completed); // not animated: done before the push returns
    EXPECT_EQ(shownTitle(coordinator), QStringLiteral("Second"));
    EXPECT_FALSE(coordinator->helpButton()->isHidden());
    EXPECT_FALSE(coordinator->backButton()->isVisible());
    EXPECT_EQ(withHelp.navCoordinator(), coordinator);
    EXPECT_TRUE(withHelp.view()->isVisible());
    EXPECT_FALSE(coordinator->landingViewController()->view()->isVisible());

    coordinator->back();
    EXPECT_EQ(coordinator->navigationStack().size(), 1);
    EXPECT_EQ(shownTitle(coordinator), QStringLiteral("Landing"));
    EXPECT_TRUE(coordinator->helpButton()->isHidden());
    EXPECT_TRUE(coordinator->backButton()->isVisible());
    EXPECT_TRUE(coordinator->landingViewController()->view()->isVisible());
    EXPECT_FALSE(withHelp.view()->isVisible());
}

TEST(QKNavigationCoordinator, AnimatedTransitionsFinishAfterTheirAnimation)
{
    Wizard wizard(true);
    Coordinator* coordinator = wizard.show();
    Page second(QStringLiteral("Second"));
    bool pushed = false;
    coordinator->pushViewController(&second, true, [&] { pushed = true; });
    // The completion must not run inside the push. qWaitFor then runs the event loop, which lets
    // the animation proceed, for at most three seconds.
    EXPECT_FALSE(pushed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pushed; }, 3000));

    bool popped = false;
    coordinator->popTopViewControllerWithCompletion([&] { popped = true; });
    EXPECT_FALSE(popped);
    // The header already names the page below while the pop is still under way.
    EXPECT_EQ(shownTitle(coordinator), QStringLiteral("Landing"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popped; }, 3000));
}

TEST(QKNavigationCoordinator, HandingTheWindowOverAndBack)
{
    Wizard wizard;
    Coordinator* first = wizard.show(QStringLiteral("First landing"));
    Page kept(QStringLiteral("Kept page"));
    first->pushViewController(&kept, false);
    const QSize size = first->view()->size();

    auto next = std::make_unique<Coordinator>(QStringLiteral("Next landing"));
    Coordinator* second = next.get();
    first->changeToNavCoordinator(std::move(next));
    ASSERT_EQ(wizard.window->contentViewController(), second);
    EXPECT_EQ(second->previousNavCoordinator(), first);
    EXPECT_EQ(shownTitle(second), QStringLiteral("Next landing"));
    EXPECT_EQ(second->view()->size(), size);

    // Popping its only page gives the window back with the first one's top page as it was.
    QPointer<Coordinator> gone = second;
    second->back();
    ASSERT_EQ(wizard.window->contentViewController(), first);
    EXPECT_EQ(shownTitle(first), QStringLiteral("Kept page"));
    EXPECT_TRUE(kept.view()->isVisible());
    EXPECT_EQ(first->view()->size(), size);
    EXPECT_TRUE(wizard.window->isVisible());
    // A deferred delete waits for control to return to an event loop, which this test does not do,
    // so it is sent by hand. The QPointer reads null once the second coordinator is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    // Popping the first coordinator's last page ends the wizard.
    first->back();
    // The stack held the landing page and the kept page: the first back() popped the kept one,
    // this one pops the landing page.
    first->back();
    EXPECT_FALSE(wizard.window->isVisible());
}

TEST(QKNavigationCoordinator, CancelModeEndsTheSheetOrClosesTheWindow)
{
    QWidget parent;
    parent.resize(600, 500);
    ASSERT_TRUE(test::showAndExpose(parent));
    QKNavigationCoordinatorViewController::setAnimationsEnabled(false);
    auto* sheet = new QKNavigationWindow;
    auto coordinator = std::make_unique<Coordinator>(QStringLiteral("Landing"));
    Coordinator* raw = coordinator.get();
    raw->setDisplayCancelButton(true);
    sheet->setContentViewController(std::move(coordinator));
    // Written by the sheet's end callback alone, so the check after the click also shows that the
    // sheet had ended before click() returned.
    int ended = -1;
    SheetManager::shared().beginSheet(sheet, &parent, [&](int code) { ended = code; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_FALSE(raw->backButton()->isVisible());
    EXPECT_TRUE(raw->cancelButton()->isVisible());
    Page second(QStringLiteral("Second")); // wants a back button: cancel mode keeps it hidden
    raw->pushViewController(&second, false);
    EXPECT_FALSE(raw->backButton()->isVisible());

    raw->cancelButton()->click();
    EXPECT_EQ(ended, ModalResponse::Cancel);
    EXPECT_TRUE(parent.isVisible());

    Wizard wizard;
    Coordinator* free = wizard.show();
    free->cancel();
    EXPECT_FALSE(wizard.window->isVisible());
}

TEST(QKBackButton, ChevronSitsLeftOfTheTitleAndFollowsTheButtonState)
{
    QKBackButton button(QStringLiteral("Back"));
    button.setCustomFontSize(13);
    button.resize(80, 30);
    button.setChevronColor(QColor(10, 20, 30));
    button.setClickTxtColor(QColor(200, 0, 0));
    // (30 - 13) / 2 = 8.5, rounded down: 8 off top and bottom; x = 13/4 = 3.25 -> 3; width 6.5 -> 6.
    EXPECT_EQ(button.chevronRect(), QRectF(3, 8, 6, 14));
    EXPECT_EQ(button.shownChevronColor(), QColor(10, 20, 30));
    QKInvertedColorButton plain(QStringLiteral("Back"));
    plain.setCustomFontSize(13);
    EXPECT_EQ(button.sizeHint().width(), plain.sizeHint().width() + 26);
    EXPECT_EQ(button.sizeHint().height(), plain.sizeHint().height());

    button.setEnabled(false);
    // An eight-bit alpha cannot hold one half exactly: 127 gives 0.498 and 128 gives 0.502, so the
    // tolerance takes either.
    EXPECT_NEAR(button.shownChevronColor().alphaF(), 0.5, 0.01);
    button.setEnabled(true);
    ASSERT_TRUE(test::showAndExpose(button));
    // The button is held down while the colour is read, as the click colour lasts only until the
    // release.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(button.shownChevronColor(), QColor(200, 0, 0));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(button.shownChevronColor(), QColor(10, 20, 30));

    // Drawn: a pixel of the chevron's colour inside its box.
    const QImage shot = button.grab().toImage();
    // Searches the chevron's box, x 3 to 8 and y 8 to 21. The grab may have more pixels than the
    // button has units: at double scale, x 3 is read at 3 * 160 / 80 = 6.
    bool found = false;
    for (int y = 8; y < 22 && !found; ++y) {
        for (int x = 3; x < 9 && !found; ++x) {
            const QColor c =
                shot.pixelColor(x * shot.width() / button.width(), y * shot.height() / button.height());
            // Loose, so that a pixel partly blended with the ground still counts: red below 50,
            // blue below 70 and green below 60.
            found = std::abs(c.red() - 10) < 40 && std::abs(c.blue() - 30) < 40 && c.green() < 60;
        }
    }
    EXPECT_TRUE(found);
}

TEST(QKAnimatedCheckMarkView, AnimateReplaysAndAnswersItsLength)
{
    QKAnimatedCheckMarkView none;
    none.resize(0, 0);
    // With no area there is nothing to draw: the answer is a length of zero, and no check mark is
    // set going.
    EXPECT_EQ(none.animate(), 0.0);
    EXPECT_FALSE(none.isShowingCheckMark());

    QKAnimatedCheckMarkView view;
    view.resize(64, 64);
    ASSERT_TRUE(test::showAndExpose(view));
    EXPECT_DOUBLE_EQ(view.animate(), 0.7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.progress() >= 1.0; }, 3000));
    const QImage done = view.grab().toImage();
    EXPECT_EQ(view.animate(), 0.7); // a second call starts the drawing over
    // Read before any further event runs, so a progress below 1 shows that the second call went
    // back from the finished state.
    EXPECT_LT(view.progress(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.progress() >= 1.0; }, 3000));
    // Two finished drawings must match pixel for pixel; the centre check after it rules out two
    // equally blank ones.
    EXPECT_EQ(view.grab().toImage(), done);
    EXPECT_NE(done.pixelColor(done.width() / 2, done.height() / 2), view.palette().window().color());
}

// The ring that shows which list, table or tab bar has the keyboard focus: drawn around the
// focused one only, following the focus, in the focus colour; never for a widget that does not
// take the focus.
#include "tests/uikit/KitTestSupport.h"
#include "uikit/QKColor.h"
#include "uikit/QKFocusRing.h"
#include "uikit/QKTableView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rr;

namespace {

class FocusRingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QKFocusRing::install();
        model.appendRow(new QStandardItem(QStringLiteral("Banking")));
        model.appendRow(new QStandardItem(QStringLiteral("Notes")));
        auto* layout = new QHBoxLayout(&window);
        layout->setSpacing(12);
        // The entry list fills a column under a header, edge to edge, as in the main window.
        auto* column = new QWidget;
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        columnLayout->addWidget(new QLabel(QStringLiteral("Name")));
        columnLayout->addWidget(entries);
        for (QKTableView* view : {sources, entries}) {
            view->setModel(&model);
            view->selectRow(0);
        }
        layout->addWidget(sources);
        layout->addWidget(column);
        tabs->addTab(QStringLiteral("General"));
        tabs->addTab(QStringLiteral("Sync"));
        layout->addWidget(tabs);
        layout->addWidget(field);
        window.resize(640, 200);
        ASSERT_TRUE(test::showAndExpose(window));
        QApplication::setActiveWindow(&window);
    }
    // Pixels of the focus colour in the band just outside the widget, as the window shows it.
    int ringPixelsAround(const QWidget* widget)
    {
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb ring =
            QKColor::named(QStringLiteral("keyboardFocusIndicatorColor")).resolve(&window).rgb();
        const QRect inside(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        const QRect band = inside.adjusted(-2, -2, 2, 2);
        int count = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (!inside.contains(x, y) && image.rect().contains(x, y) && image.pixel(x, y) == ring)
                    ++count;
        return count;
    }
    // Most of the band: the ring goes all round.
    static int fullRing(const QWidget* widget)
    {
        return 2 * (widget->width() + widget->height()) * 2 * 3 / 4;
    }

    QWidget window;
    QStandardItemModel model;
    QKTableView* sources = new QKTableView;
    QKTableView* entries = new QKTableView;
    QTabBar* tabs = new QTabBar;
    QLineEdit* field = new QLineEdit;
};

TEST_F(FocusRingTest, TheFocusedListTableOrTabBarAloneIsRinged)
{
    sources->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(sources->hasFocus());
    EXPECT_GE(ringPixelsAround(sources), fullRing(sources));
    EXPECT_EQ(ringPixelsAround(entries), 0) << "both lists look focused";

    // Tab moves the focus, and the ring with it.
    entries->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringPixelsAround(sources), 0);
    EXPECT_GE(ringPixelsAround(entries), fullRing(entries));

    tabs->setFocus(Qt::TabFocusReason);
    EXPECT_GE(ringPixelsAround(tabs), fullRing(tabs));
    EXPECT_EQ(ringPixelsAround(entries), 0);

    // A text field shows its own caret and frame: no ring, none left behind.
    field->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QKFocusRing::shown(), nullptr);
    for (const QWidget* widget : {static_cast<QWidget*>(sources), static_cast<QWidget*>(entries),
                                  static_cast<QWidget*>(tabs), static_cast<QWidget*>(field)})
        EXPECT_EQ(ringPixelsAround(widget), 0);
}

TEST_F(FocusRingTest, AWidgetThatTakesNoFocusOrSitsInAPopupIsNeverRinged)
{
    tabs->setFocusPolicy(Qt::NoFocus);
    EXPECT_FALSE(QKFocusRing::ringsWidget(tabs));
    EXPECT_TRUE(QKFocusRing::ringsWidget(sources));
    EXPECT_FALSE(QKFocusRing::ringsWidget(field));
    QWidget popup(nullptr, Qt::Popup);
    auto* list = new QKTableView(&popup);
    EXPECT_FALSE(QKFocusRing::ringsWidget(list));
}

} // namespace

/*
 * Tests the sheet that merges one label into another picked from a popup. The sheet changes no
 * labels itself: it tells its delegate which label goes into which and then that it has ended. A
 * recording delegate stands in for the document, so the labels are only created in memory and
 * never saved by the tests.
 */
#include "editing/QKMergeLabelsWindowController.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace rr {
namespace {

// Records what the sheet asks of the vault document.
struct RecordingDelegate : QKMergeLabelsDelegate {
    void mergeLabelIntoLabel(const DMTypePtr& label, const DMTypePtr& target) override
    {
        merged.append({label->name(), target->name()});
    }
    void endSheetController(WindowController& controller) override
    {
        (void)controller;
        // Counts the calls, so that a sheet ended twice by one action would show.
        ++ended;
    }
    QList<QPair<QString, QString>> merged;
    int ended = 0;
};

class MergeLabelsSheet : public ::testing::Test {
  protected:
    void SetUp() override
    {
        sheet.setDelegate(&delegate);
        // The name differs from the candidate Email only by the hyphen, so a mix-up of the two
        // would show in the recorded pair.
        sheet.setTypeToMerge(DMType::create(QStringLiteral("E-mail")));
        sheet.setTypes({DMType::create(QStringLiteral("Email")), DMType::create(QStringLiteral("Login"))});
    }

    RecordingDelegate delegate;
    QKMergeLabelsWindowController sheet;
};

TEST_F(MergeLabelsSheet, ListsTheCandidatesInOrderAndMergesIntoThePickedOne)
{
    EXPECT_EQ(sheet.oldLabelTextField()->text(), QStringLiteral("E-mail"));
    ASSERT_EQ(sheet.mergeLabelPopupButton()->count(), 2);
    EXPECT_EQ(sheet.mergeLabelPopupButton()->itemText(0), QStringLiteral("Email"));
    EXPECT_EQ(sheet.mergeLabelPopupButton()->itemText(1), QStringLiteral("Login"));

    sheet.mergeLabelPopupButton()->setCurrentIndex(1);
    sheet.mergeButton()->click();
    ASSERT_EQ(delegate.merged.size(), 1);
    EXPECT_EQ(delegate.merged.first(), qMakePair(QStringLiteral("E-mail"), QStringLiteral("Login")));
    EXPECT_EQ(delegate.ended, 1);
}

TEST_F(MergeLabelsSheet, CancelOrNoPickMergesNothingButEndsTheSheet)
{
    sheet.cancel();
    sheet.mergeLabelPopupButton()->setCurrentIndex(-1);
    // With no pick, merge() still ends the sheet; together with the cancel() before it that makes
    // two ends.
    sheet.merge();
    EXPECT_TRUE(delegate.merged.isEmpty());
    EXPECT_EQ(delegate.ended, 2);
}

TEST_F(MergeLabelsSheet, WithoutADelegateNeitherActionDoesAnything)
{
    sheet.setDelegate(nullptr);
    sheet.merge();
    sheet.cancel();
    EXPECT_TRUE(delegate.merged.isEmpty());
    EXPECT_EQ(delegate.ended, 0);
}

TEST_F(MergeLabelsSheet, NoCandidatesLeaveMergeDisabled)
{
    // Replaces the two candidates from SetUp, so the popup has to be emptied and not added to.
    sheet.setTypes({});
    EXPECT_EQ(sheet.mergeLabelPopupButton()->count(), 0);
    EXPECT_FALSE(sheet.mergeButton()->isEnabled());
}

} // namespace
} // namespace rr

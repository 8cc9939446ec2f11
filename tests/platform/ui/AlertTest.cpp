/*
 * Drives alerts the way a user would, with keys, clicks and window closing, and checks which
 * response code comes back. The fixture shows alerts as sheets and catches the answer in a
 * callback, while other tests use the blocking runModal(). AlertScript takes the place of the
 * user: it queues answers, records what would have been shown and keeps the alerts off the screen.
 * Response codes follow the order in which buttons were added, so a Cancel added second answers
 * SecondButton.
 */
#include "platform/ui/Alert.h"
#include "platform/ui/AlertDelegate.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/SheetManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using rr::Alert;
namespace Response = rr::ModalResponse;

namespace {

// Keeps one anchor for each call, so the length of the list is also the number of times help was
// asked for.
struct CountingHelp : rr::AlertDelegate {
    bool alertShowHelp(Alert& alert) override
    {
        anchors.append(alert.helpAnchor());
        return true;
    }
    QStringList anchors;
};

// An alert shown as a sheet on a window of its own, with its answer caught.
class AlertOnWindow : public ::testing::Test {
  protected:
    void SetUp() override { window.show(); }

    Alert* begin(const QStringList& titles)
    {
        auto* alert = new Alert;
        alert->setMessageText(QStringLiteral("Delete the category?"));
        for (const QString& title : titles)
            alert->addButton(title);
        // The suppression state is read inside the callback, while the alert is still there to
        // ask. suppressionButton() is used even by alerts that do not show it, so it must not be
        // null.
        alert->beginSheetModalForWindow(&window, [this, alert](int code) {
            answer = code;
            suppressed = alert->suppressionButton()->isChecked();
        });
        return alert;
    }
    // False means that two seconds passed without an answer.
    bool answered()
    {
        return rr::test::waitUntil([this] { return answer.has_value(); }, 2000);
    }

    QWidget window;
    // Empty until the callback runs, which keeps "not answered yet" apart from every response
    // code.
    std::optional<int> answer;
    bool suppressed = false;
};

} // namespace

TEST_F(AlertOnWindow, KeysAndClicksAnswerTheirButtons)
{
    struct Case {
        const char* what;
        QStringList titles;
        std::function<void(Alert*)> act;
        int expected;
    };
    // Cancel sits in the middle, so Escape and closing the window cannot pass by picking the first
    // or the last button.
    const QStringList three{QStringLiteral("Delete"), QStringLiteral("Cancel"), QStringLiteral("Keep")};
    const std::vector<Case> cases = {
        {"Return with the focus on another button presses the first", three,
         [](Alert* a) { QTest::keyClick(a->buttons()[2], Qt::Key_Return); }, Response::FirstButton},
        {"Escape presses the button titled Cancel", three,
         [](Alert* a) { QTest::keyClick(a, Qt::Key_Escape); }, Response::SecondButton},
        {"closing the window is Cancel too", three, [](Alert* a) { a->close(); }, Response::SecondButton},
        {"a click answers that button", three, [](Alert* a) { a->buttons()[2]->click(); },
         Response::ThirdButton},
        {"an alert without buttons gets OK",
         {},
         [](Alert* a) { QTest::keyClick(a, Qt::Key_Return); },
         Response::FirstButton},
    };
    for (const Case& c : cases) {
        // Without the reset, the answer of the case before would satisfy answered() at once.
        answer.reset();
        Alert* alert = begin(c.titles);
        ASSERT_TRUE(alert->isVisible()) << c.what;
        c.act(alert);
        ASSERT_TRUE(answered()) << c.what;
        EXPECT_EQ(*answer, c.expected) << c.what;
    }
}

TEST_F(AlertOnWindow, OnlyTheFirstButtonIsDefaultAndNoButtonBecomesDefaultByFocus)
{
    Alert* alert = begin({QStringLiteral("One"), QStringLiteral("Two")});
    EXPECT_TRUE(alert->buttons()[0]->isDefault());
    EXPECT_FALSE(alert->buttons()[1]->isDefault());
    EXPECT_FALSE(alert->buttons()[1]->autoDefault());
    // The first button sits rightmost.
    EXPECT_GT(alert->buttons()[0]->geometry().x(), alert->buttons()[1]->geometry().x());
    alert->buttons()[1]->click();
    EXPECT_TRUE(answered());
}

TEST_F(AlertOnWindow, EscapeWithoutCancelLeavesTheAlertUp)
{
    Alert* alert = begin({QStringLiteral("Dismiss"), QStringLiteral("Copy")});
    QTest::keyClick(alert, Qt::Key_Escape);
    alert->close();
    // Lets deferred work run first, so an answer or a close that is merely queued would show up in
    // the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(alert->isVisible());
    // Ends the alert with a real answer, which also shows that the ignored Escape and close left
    // it working.
    alert->buttons()[1]->click();
    ASSERT_TRUE(answered());
    EXPECT_EQ(*answer, Response::SecondButton);
}

TEST_F(AlertOnWindow, HelpCallsTheDelegateAndKeepsTheAlertUp)
{
    CountingHelp help;
    Alert* alert = begin({QStringLiteral("OK")});
    alert->setShowsHelp(true);
    alert->setHelpAnchor(QStringLiteral("QKRemoveOldBackupsHelpURLKey"));
    alert->setDelegate(&help);
    alert->helpButton()->click();
    alert->helpButton()->click();
    QApplication::processEvents();
    // Two clicks give two equal entries: the delegate is called for each click and the alert stays
    // usable in between.
    EXPECT_EQ(help.anchors, QStringList(2, QStringLiteral("QKRemoveOldBackupsHelpURLKey")));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(answer.has_value());

    alert->setDelegate(nullptr); // no delegate: still nothing closes
    alert->helpButton()->click();
    EXPECT_TRUE(alert->isVisible());
    alert->buttons()[0]->click();
    EXPECT_TRUE(answered());
}

TEST_F(AlertOnWindow, SuppressionStateIsReadableInTheCompletionAndAccessoryTakesPart)
{
    Alert* alert = begin({QStringLiteral("Remove"), QStringLiteral("Cancel")});
    alert->setShowsSuppressionButton(true);
    auto* field = new QLineEdit;
    // The field is created without a parent; the alert becomes its parent here, as checked below.
    alert->setAccessoryView(field);
    EXPECT_TRUE(alert->suppressionButton()->isVisible());
    EXPECT_EQ(field->parentWidget(), alert);
    // The box starts unchecked, so one click checks it and the callback should store true.
    alert->suppressionButton()->click();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return); // Return in the accessory still presses the first button
    ASSERT_TRUE(answered());
    EXPECT_EQ(*answer, Response::FirstButton);
    EXPECT_TRUE(suppressed);
}

TEST(Alert, RunModalAnswersTheButtonPressed)
{
    Alert alert;
    alert.addButton(QStringLiteral("Overwrite"));
    alert.addButton(QStringLiteral("Cancel"));
    // Queued beforehand because runModal() blocks. The timer fires inside the alert's own event
    // loop, where the alert can be found as the active modal widget.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(alert.runModal(), Response::SecondButton);
    EXPECT_FALSE(alert.isVisible());
}

TEST(Alert, FromErrorShowsDescriptionSuggestionAndOptionsAsPlainText)
{
    const rr::Error error(
        QStringLiteral("rurureru.errors"), 3, QStringLiteral("<b>Folder</b> unavailable"),
        QStringLiteral("The failure reason"),
        {{Alert::RecoverySuggestionKey, QStringLiteral("Choose a sync folder now?")},
         {Alert::RecoveryOptionsKey, QStringList{QStringLiteral("Choose"), QStringLiteral("Cancel")}}});
    auto alert = Alert::fromError(error);
    EXPECT_EQ(alert->messageText(), QStringLiteral("<b>Folder</b> unavailable"));
    // The suggestion is what appears as informative text, not the failure reason that the error
    // carries as well.
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Choose a sync folder now?"));
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->cancelButton(), alert->buttons()[1]);
    // Goes through the labels with text, so that markup in an error, such as the <b> here, is
    // displayed literally instead of being interpreted.
    for (const QLabel* label : alert->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    rr::AlertScript script{Response::FirstButton};
    // An error without a suggestion or options gives an alert with no informative text and a
    // single OK button.
    auto plain = Alert::fromError(rr::Error(QStringLiteral("d"), 1, QStringLiteral("Could not read")));
    EXPECT_EQ(plain->runModal(), Response::FirstButton);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].buttonTitles, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(script.shown()[0].informativeText.isEmpty());
}

TEST(AlertScript, AnswersInOrderRecordsAndFallsBackToCancel)
{
    QWidget window;
    // Two answers are queued for three alerts: SecondButton, then FirstButton with the suppression
    // box checked. The third alert finds the queue empty.
    rr::AlertScript script{Response::SecondButton};
    script.answerSuppressing(Response::FirstButton);

    Alert first;
    first.setAlertStyle(Alert::Style::Critical);
    first.setMessageText(QStringLiteral("Delete?"));
    first.addButton(QStringLiteral("Cancel"));
    first.addButton(QStringLiteral("Delete"));
    first.setShowsHelp(true);
    first.setHelpAnchor(QStringLiteral("key-one"));
    // The scripted answer goes by position, so this is Delete, although the alert also has a
    // button titled Cancel.
    EXPECT_EQ(first.runModal(), Response::SecondButton);

    std::optional<int> sheetAnswer;
    bool suppressed = false;
    auto* second = new Alert;
    second->setShowsSuppressionButton(true);
    second->beginSheetModalForWindow(&window, [&, second](int code) {
        sheetAnswer = code;
        suppressed = second->suppressionButton()->isChecked();
    });
    // Code after beginSheetModalForWindow() must be able to run before the callback, with a script
    // as with a real user.
    EXPECT_FALSE(sheetAnswer.has_value()) << "a sheet answers after the caller returned";
    ASSERT_TRUE(rr::test::waitUntil([&] { return sheetAnswer.has_value(); }));
    EXPECT_EQ(*sheetAnswer, Response::FirstButton);
    EXPECT_TRUE(suppressed);

    Alert third;
    third.addButton(QStringLiteral("Keep"));
    third.addButton(QStringLiteral("Cancel"));
    // With no answers left, the button titled Cancel is chosen, which is the second one here.
    EXPECT_EQ(third.runModal(), Response::SecondButton);

    // The fallback alert is recorded like the two that had an answer queued.
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[0].style, Alert::Style::Critical);
    EXPECT_EQ(script.shown()[0].buttonTitles,
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete")}));
    EXPECT_EQ(script.shown()[0].helpAnchor, QStringLiteral("key-one"));
    EXPECT_TRUE(script.shown()[1].asSheet);
    EXPECT_TRUE(script.shown()[1].showsSuppressionButton);
    EXPECT_EQ(script.remainingAnswers(), 0);
    EXPECT_EQ(rr::SheetManager::shared().attachedSheet(&window), nullptr)
        << "a scripted alert is never shown";
}

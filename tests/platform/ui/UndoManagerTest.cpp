/*
 * Drives the undo manager through plain callbacks that change a value or record that they ran.
 * Registrations are collected into groups, and one undo runs a whole group backwards; whatever the
 * callbacks register meanwhile becomes the redo step. Groups are closed explicitly, by the event
 * loop turning, or at once when grouping by event is off, so each test picks the mode that makes
 * its steps predictable.
 */
#include "platform/ui/UndoManager.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using rr::UndoManager;

namespace {

// A name that changes undoably, the way an editor registers its steps: the reverse call goes in,
// and the action is named only when not undoing, so that redo keeps the name.
struct Record {
    UndoManager& undo;
    QString name;

    // The callback calls this same method, which is how redo comes about. Changing "a" to "b"
    // registers setName("a"); undoing runs it while the name is "b", so it registers setName("b")
    // as the redo step.
    void setName(const QString& value)
    {
        undo.beginUndoGrouping();
        const QString old = name;
        // The old value is captured by copy, but the record by pointer, so the record must outlive
        // the steps that are still to be run.
        undo.registerUndo(this, [this, old] { setName(old); });
        if (!undo.isUndoing())
            undo.setActionName(QStringLiteral("Change Name"));
        undo.endUndoGrouping();
        name = value;
    }
};

} // namespace

TEST(UndoManager, UndoAndRedoKeepTheActionNameAndANewEditClearsRedo)
{
    UndoManager undo;
    Record record{undo, QStringLiteral("a")};
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));

    record.setName(QStringLiteral("b"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Change Name"));
    undo.undo();
    EXPECT_EQ(record.name, QStringLiteral("a"));
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Change Name"));

    undo.redo();
    EXPECT_EQ(record.name, QStringLiteral("b"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Change Name"));
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    record.setName(QStringLiteral("c"));
    EXPECT_FALSE(undo.canRedo()) << "a fresh edit drops what could be redone";
    undo.undo();
    EXPECT_EQ(record.name, QStringLiteral("a"));
}

TEST(UndoManager, NestedGroupsUndoAsOneNewestFirst)
{
    UndoManager undo;
    QStringList ran;
    undo.beginUndoGrouping();
    undo.registerUndo(nullptr, [&] { ran.append(QStringLiteral("first")); });
    undo.beginUndoGrouping();
    undo.registerUndo(nullptr, [&] { ran.append(QStringLiteral("inner")); });
    undo.endUndoGrouping();
    // Ending the inner group only goes back to the outer one, which is still open. The three
    // callbacks thus form one step, run in reverse order of registration.
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.registerUndo(nullptr, [&] { ran.append(QStringLiteral("last")); });
    undo.setActionName(QStringLiteral("Add Images"));
    undo.endUndoGrouping();

    undo.undo();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("last"), QStringLiteral("inner"), QStringLiteral("first")}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo()) << "the actions registered nothing to redo";
}

TEST(UndoManager, UndoInsideAnOpenGroupIsRefused)
{
    UndoManager undo;
    int ran = 0;
    // Without grouping by event the registration below is a complete step at once, so the only
    // open group is the one begun explicitly.
    undo.setGroupsByEvent(false);
    undo.registerUndo(nullptr, [&] { ++ran; });
    undo.beginUndoGrouping();
    undo.undo();
    EXPECT_EQ(ran, 0);
    // The group closes empty and must not count as a step of its own: the next undo reaches the
    // earlier registration and ran becomes 1.
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(ran, 1);
}

TEST(UndoManager, GroupingByEventClosesTheGroupWhenTheLoopTurns)
{
    UndoManager undo;
    int ran = 0;
    undo.registerUndo(nullptr, [&] { ++ran; });
    undo.registerUndo(nullptr, [&] { ++ran; });
    EXPECT_TRUE(undo.canUndo());
    // Turning the event loop closes the group holding the first two registrations, so the third
    // starts a new one. The first undo adds 10, the second runs both older callbacks: 10 + 1 + 1 =
    // 12.
    QCoreApplication::processEvents();
    undo.registerUndo(nullptr, [&] { ran += 10; });
    QCoreApplication::processEvents();
    undo.undo();
    EXPECT_EQ(ran, 10);
    undo.undo();
    EXPECT_EQ(ran, 12) << "the first two registrations came in one event";

    UndoManager explicitOnly;
    explicitOnly.setGroupsByEvent(false);
    explicitOnly.registerUndo(nullptr, [] {});
    explicitOnly.registerUndo(nullptr, [] {});
    explicitOnly.undo();
    EXPECT_TRUE(explicitOnly.canUndo()) << "without grouping by event each registration stands alone";
}

TEST(UndoManager, LevelsTargetsAndDisabledRegistration)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    // Only the addresses matter: they serve as two distinct targets, and the values are not read.
    const int editor = 0, entry = 0;
    QStringList ran;
    auto step = [&](const void* target, const QString& name) {
        undo.registerUndo(target, [&ran, name] { ran.append(name); });
        undo.setActionName(name);
    };
    step(&editor, QStringLiteral("one"));
    step(&entry, QStringLiteral("two"));
    step(&editor, QStringLiteral("three"));
    // With three steps and a limit of 2 the oldest, "one", is dropped. Removing the editor's
    // actions then takes "three" and leaves "two".
    undo.setLevelsOfUndo(2);
    undo.removeAllActionsWithTarget(&editor);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("two"));
    undo.undo();
    EXPECT_FALSE(undo.canUndo()) << "\"one\" fell off the levels and \"three\" went with its target";
    EXPECT_EQ(ran, QStringList{QStringLiteral("two")});

    // Disabling nests: two disables and one enable still leave registration off, so "ignored" is
    // dropped. Only the second enable turns it on again.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    undo.enableUndoRegistration();
    step(&editor, QStringLiteral("ignored"));
    EXPECT_FALSE(undo.canUndo());
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration(); // one too many: logged, stays enabled
    step(&editor, QStringLiteral("kept"));
    EXPECT_TRUE(undo.canUndo());

    // The spy is attached only now, so that it counts the signal from clearing everything and none
    // from the steps above.
    QSignalSpy changed(&undo, &UndoManager::changed);
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(changed.count(), 1);
}

/*
 * Checks that release notes are read from a property list in file order, with only the first
 * marked as the latest, and that the window shows the bundled list and closes on its two
 * shortcuts. The first test writes its own list to a temporary folder, while the second launches
 * the program and uses the list that comes with it.
 */
#include "app/QKReleaseNote.h"
#include "app/QKReleaseNotesWindowController.h"
#include "tests/app/StartupFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The second release has no date and no changes and gives an empty address, to show what each of
// these turns into.
const QByteArray kReleases = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>version</key><string>5.1</string><key>date</key><date>2026-11-02T00:00:00Z</date>
    <key>blogURL</key><string>https://rurureru.example/blog/5.1</string>
    <key>changes</key><array><string>Faster search</string><string>Fewer clicks</string></array></dict>
  <dict><key>version</key><string>5.0</string><key>blogURL</key><string></string></dict>
</array></plist>)";

TEST(ReleaseNotes, OnlyTheFirstIsTheLatestAndChangesAreBulletLines)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("ReleaseNotes.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kReleases);
    // Closed before reading, since the bytes may still be in the buffer of this QFile while the
    // reader opens the file by name.
    file.close();

    const QList<QKReleaseNote> notes = QKReleaseNote::releaseNotesFromFile(file.fileName());
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].version(), "5.1 - Latest Version");
    EXPECT_TRUE(notes[0].isLatestVersion());
    // The suffix belongs to the displayed text only: the version used for comparing stays 5.1.
    EXPECT_EQ(notes[0].appVersion().string(), "5.1");
    EXPECT_EQ(notes[0].changes(), "• Faster search\n• Fewer clicks");
    EXPECT_EQ(notes[0].blogURL(), QUrl("https://rurureru.example/blog/5.1"));
    EXPECT_EQ(notes[1].version(), "5.0");
    EXPECT_FALSE(notes[1].isLatestVersion());
    EXPECT_TRUE(notes[1].changes().isEmpty());
    EXPECT_FALSE(notes[1].blogURL().isValid()) << "an empty address gives no link";

    EXPECT_TRUE(QKReleaseNote::releaseNotesFromFile(folder.filePath("missing.plist")).isEmpty());
}

TEST(ReleaseNotes, TheWindowListsTheBundledReleasesAndClosesOnEscapeOrCtrlW)
{
    StartupFixture startup;
    QKReleaseNotesWindowController controller;
    // The second pass opens the window again from the same controller, so closing must leave it
    // usable.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        controller.showReleaseNotesWindow(nullptr);
        ASSERT_TRUE(controller.window()->isVisible());
        EXPECT_FALSE(controller.releaseNotes().isEmpty());
        EXPECT_TRUE(controller.releaseNotes().first().isLatestVersion());
        QTest::keyClick(controller.releaseNotesTable(), Qt::Key_W);
        EXPECT_TRUE(controller.window()->isVisible()) << "W alone does nothing";
        QTest::keySequence(controller.releaseNotesTable(), keys);
        EXPECT_FALSE(controller.window()->isVisible()) << keys.toString().toStdString();
    }
}

} // namespace
} // namespace rr::test

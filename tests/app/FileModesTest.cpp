/*
 * Starts the application under a umask that masks nothing, has it write its files and lock, then
 * walks the whole temporary home and checks the permission bits of each entry. With umask 0 the
 * modes found are those asked for when the files were made, not ones the environment narrowed.
 * Mismatches are collected with their paths, so that one run names them all.
 */
#include "tests/app/StartupFixture.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/WindowFrameAutosave.h"

#include <QDirIterator>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rr::test {
namespace {

// The umask the program inherits, put back afterwards.
struct Umask {
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

// Under umask 000 a start, a new vault, settings of both suites, a window frame and a lock
// leave every folder of ours 0700 and every file 0600.
TEST(FileModes, OwnerOnlyUnderUmaskZero)
{
    // Declared before the fixture and so destroyed after it: whatever the fixture's teardown still
    // writes is also created under umask 0.
    const Umask open(0);
    StartupFixture startup;
    startup.launch();
    startup.createDatabase(QStringLiteral("correct horse"));
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("FileModesTest"));
    UserDefaults::groupDefaults().setBool(true, QStringLiteral("FileModesTest"));
    WindowFrameAutosave::saveFrame(startup.document()->editWindowController()->window(),
                                   QStringLiteral("FileModesTest"));
    startup.document()->editWindowController()->showContentView();
    ASSERT_TRUE(waitUntil([&] { return !startup.delegate->isLocked(); }));
    startup.delegate->lockApplication();
    ASSERT_TRUE(waitUntil([&] { return !VeilDBManager::sharedManager().isDatabaseUnlocked(); }));

    QStringList wrong;
    int files = 0;
    QDirIterator walk(startup.home.path(),
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        // lstat judges a symbolic link itself; stat would follow it and fail on a dangling one.
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        const mode_t mode = info.st_mode & 07777;
        if (S_ISREG(info.st_mode))
            ++files;
        // Entries that are neither folders nor regular files only have to shut out group and
        // others: 0700 passes, while 0755 & 077 leaves 055 and fails.
        const bool right = S_ISDIR(info.st_mode)   ? mode == 0700
                           : S_ISREG(info.st_mode) ? mode == 0600
                                                   : (mode & 077) == 0;
        if (!right)
            wrong << QStringLiteral("%1 %2").arg(QString::number(mode, 8),
                                                 path.mid(startup.home.path().size()));
    }
    // Without a lower bound, a walk that found nothing would pass.
    EXPECT_GE(files, 3) << "the vault and both settings files";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace rr::test

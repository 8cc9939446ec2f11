/*
 * Checks where the program keeps its files, the modes with which folders and files are created,
 * and the replacement of a file as a whole. The path tests work inside a temporary home, and the
 * tests that write files successfully use a temporary folder, so each starts from an empty place.
 * Modes are read back with stat and compared as octal numbers. Failures are provoked with a wrong
 * kind of file, an open mode, a size limit or a missing folder, and the tests check both the
 * report and what is left on disk.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString& path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the nine permission bits and drops the file type, so a folder made with mode 0700
    // compares equal to 0700.
    return st.st_mode & 0777;
}
} // namespace

TEST(Paths, EverythingLivesUnderRurureruHomeWhenSet)
{
    rr::test::TemporaryHome home;
    // The added slash matters: without it a neighbour whose name merely begins with the home's
    // name would pass.
    for (const QString& path :
         {rr::Paths::groupContainer(), rr::Paths::applicationSupport(), rr::Paths::standardDefaultsFile(),
          rr::Paths::groupDefaultsFile(), rr::Paths::cacheDirectory(), rr::Paths::runtimeDirectory(),
          rr::Paths::autostartDirectory()})
        EXPECT_TRUE(path.startsWith(home.path() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_NE(rr::Paths::standardDefaultsFile(), rr::Paths::groupDefaultsFile());
}

TEST(Paths, FoldersAreCreatedPrivate)
{
    rr::test::TemporaryHome home;
    // Every folder made on the way, not only the last, whatever the umask.
    const mode_t previous = ::umask(0);
    const QString parent = rr::Paths::cacheDirectory();
    const QString dir = parent + QStringLiteral("/nested/deeper");
    // The results are stored and asserted after the umask is restored. A failing ASSERT returns at
    // once and would otherwise leave umask 0 to the tests that follow. With umask 0 nothing is
    // masked off, so a mode of 0700 must have been asked for.
    const bool made = rr::Paths::ensureDirectory(dir);
    const QString file = parent + QStringLiteral("/other/settings.conf");
    // The folder "other" does not exist yet; it has to be created on the way, as private as the
    // rest.
    const bool fileMade = rr::Paths::ensurePrivateFile(file);
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const QString& folder :
         {parent, parent + QStringLiteral("/nested"), dir, parent + QStringLiteral("/other")})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    ASSERT_TRUE(fileMade);
    EXPECT_EQ(modeOf(file), 0600u);

    // An existing file keeps its contents; a file where a folder should be is a failure.
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    // Closing flushes the buffered text, so that the size read below is that of the file on disk.
    existing.close();
    EXPECT_TRUE(rr::Paths::ensurePrivateFile(file));
    // Four bytes are the length of "kept", so the second call did not truncate the file.
    EXPECT_EQ(QFileInfo(file).size(), 4);
    EXPECT_FALSE(rr::Paths::ensureDirectory(file));
}

TEST(Paths, APrivateFolderIsTakenOnlyWhenItIsTheUsersOwnWithMode700)
{
    rr::test::TemporaryHome home;
    const QString base = home.path() + QStringLiteral("/private");
    ASSERT_TRUE(QDir().mkdir(base));
    const QString made = base + QStringLiteral("/made/run");
    rr::Error error;
    ASSERT_TRUE(rr::Paths::ensurePrivateDirectory(made, &error)) << error.fullText().toStdString();
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_TRUE(rr::Paths::ensurePrivateDirectory(made)) << "an existing one of ours is taken";

    // The mode is set with chmod, since the one mkdir gives depends on the umask.
    const QString open = base + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    const QString link = base + QStringLiteral("/link");
    // The link points to a folder that was accepted above, so its refusal shows that the link
    // itself is examined and not its target.
    ASSERT_EQ(::symlink(QFile::encodeName(made).constData(), QFile::encodeName(link).constData()), 0);
    const QString file = base + QStringLiteral("/file");
    ASSERT_TRUE(rr::Paths::ensurePrivateFile(file));
    const struct {
        QString path;
        const char* reason;
    } refused[] = {
        {open, "Other users can reach it (its mode is 777, not 700)."},
        {link, "It is not a folder."},
        {file, "It is not a folder."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        rr::Error why;
        EXPECT_FALSE(rr::Paths::ensurePrivateDirectory(c.path, &why));
        EXPECT_EQ(why.localizedFailureReason(), QString::fromUtf8(c.reason));
        EXPECT_TRUE(why.localizedDescription().contains(c.path));
    }
    EXPECT_EQ(modeOf(open), 0777u) << "a refused folder is left as it is";

    // Giving a folder to another user takes root, so this case is skipped for ordinary users. Its
    // mode is 0700, which leaves the owner as the sole reason for refusal.
    if (::geteuid() == 0) {
        // Another user's folder, as one left in a shared runtime folder.
        const QString theirs = base + QStringLiteral("/theirs");
        ASSERT_TRUE(QDir().mkdir(theirs));
        ::chmod(QFile::encodeName(theirs).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        rr::Error why;
        EXPECT_FALSE(rr::Paths::ensurePrivateDirectory(theirs, &why));
        EXPECT_EQ(why.localizedFailureReason(), QStringLiteral("It belongs to another user."));
    }
}

TEST(AtomicFile, ReplacesWholeFileWithPrivateMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Properties"));
    ASSERT_TRUE(rr::AtomicFile::write(path, "first"));
    ASSERT_TRUE(rr::AtomicFile::write(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second"));
    EXPECT_EQ(modeOf(path), 0600u);
    // Hidden files are counted too, as a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST(AtomicFile, DiskFullAtAnyPointKeepsTheOldFileAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Properties"));
    ASSERT_TRUE(rr::AtomicFile::write(path, "old contents"));
    const QByteArray large(64 * 1024, 'x');
    // The contents are 65536 bytes, so the limits run from no byte at all to one byte short, with
    // 4095 and 4096 on either side of a common block size.
    for (const quint64 limit : {0ull, 1ull, 4095ull, 4096ull, 40000ull, 65535ull}) {
        rr::Error error;
        bool written;
        {
            // The limit object lives for this one write; the checks below run after it is gone.
            rr::test::FileSizeLimit full(limit);
            written = rr::AtomicFile::write(path, large, &error);
        }
        EXPECT_FALSE(written) << "at " << limit << " bytes";
        EXPECT_FALSE(error.isNull()) << "at " << limit << " bytes";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old contents")) << "at " << limit << " bytes";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "at " << limit << " bytes";
    }
}

TEST(AtomicFile, FailureIsReportedAndLeavesNothing)
{
    rr::Error error;
    // The missing parent folder is not created by write; the call fails and says why.
    EXPECT_FALSE(rr::AtomicFile::write(QStringLiteral("/nonexistent-folder/x"), "data", &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
}

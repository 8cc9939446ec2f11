/*
 * Checks documents that are stored as folders of files: saving, opening, closing and noticing
 * changes made by others. The stub document turns its name and database path into a file wrapper
 * on save and takes them back from one on open, while the document controller creates documents
 * through a factory and lists the open ones. The tests work in temporary folders and look at file
 * names, modes and inode numbers on disk. The wrapper's rules for member names and the presenter's
 * reports of outside changes are covered too.
 */
#include "platform/ui/Document.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/FilePresenter.h"
#include "platform/ui/FileWrapper.h"
#include "platform/ui/WindowController.h"
#include "tests/platform/ui/FileStatus.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using rr::Document;
using rr::DocumentController;
using rr::FileWrapper;

namespace {

// A failed ASSERT returns from this helper only; the calling test goes on. Opening with WriteOnly
// empties a file that already exists.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

class MainWindow : public rr::WindowController {
  public:
    MainWindow() : WindowController(QStringLiteral("EditWindowController")) {}

  protected:
    QWidget* makeWindow() override { return new QWidget; }
};

// A package with a "Properties" file holding the name, and the database when there is one.
class Vault : public Document {
  public:
    QString name = QStringLiteral("rurureru.skein");
    // Empty while there is no database. Otherwise it names the file that the next save puts into
    // the package as skein.db.
    QString databasePath;
    // Names without their folders, in the order the changes were reported.
    QStringList changed;
    int windowControllersMade = 0;

    void makeWindowControllers() override
    {
        ++windowControllersMade;
        addWindowController(new MainWindow);
    }

  protected:
    bool readFromFileWrapper(const FileWrapper& wrapper, const QString&, rr::Error* error) override
    {
        // Without Properties the read fails before any field is changed.
        const std::optional<QByteArray> properties = wrapper.contents(QStringLiteral("Properties"), error);
        if (!properties)
            return false;
        name = QString::fromUtf8(*properties);
        // Only the path is kept; the database's contents are not read here.
        databasePath = wrapper.sourcePath(QStringLiteral("skein.db"));
        return true;
    }
    std::optional<FileWrapper> fileWrapperOfType(const QString&, rr::Error*) const override
    {
        FileWrapper wrapper;
        wrapper.addRegularFile(QStringLiteral("Properties"), name.toUtf8());
        // With no database the entry is left out, so a new vault's first save writes Properties
        // alone.
        if (!databasePath.isEmpty())
            wrapper.addFileWithPath(QStringLiteral("skein.db"), databasePath);
        return wrapper;
    }
    void presentedSubitemDidChange(const QString& path) override
    {
        changed.append(QFileInfo(path).fileName());
    }
};

class Packages : public ::testing::Test {
  protected:
    void SetUp() override
    {
        controller.setDefaultType(QStringLiteral("package"));
        // The factory ignores the type and makes a Vault each time, which the static casts in
        // these tests depend on.
        controller.setDocumentFactory([](const QString&) { return std::make_unique<Vault>(); });
    }
    QString package() const { return folder.filePath(QStringLiteral("Rurureru.rurureru")); }

    // Returns the document given to the callback, or null on failure. The lambda refers to local
    // variables, so this relies on the callback running before openDocumentWithContentsOfURL()
    // returns.
    Vault* open(const QString& path, bool display = false, bool* wasOpen = nullptr,
                rr::Error* error = nullptr)
    {
        Vault* opened = nullptr;
        controller.openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path), display,
            [&](Document* document, bool already, const rr::Error& failure) {
                opened = static_cast<Vault*>(document);
                if (wasOpen)
                    *wasOpen = already;
                if (error)
                    *error = failure;
            });
        return opened;
    }

    // Declared before the controller, so the folder is removed only after the controller is
    // destroyed.
    QTemporaryDir folder;
    DocumentController controller;
};

} // namespace

TEST_F(Packages, SaveAndReopenRoundTripsThePackageWithoutTouchingOtherFiles)
{
    const QString database = folder.filePath(QStringLiteral("elsewhere.db"));
    // 3 << 20 is 3145728 bytes, the size expected again after reopening.
    writeFile(database, QByteArray(3 << 20, 'x'));

    std::unique_ptr<Document> made = controller.makeUntitledDocumentOfType(QStringLiteral("package"));
    auto* vault = static_cast<Vault*>(made.get());
    vault->setFileURL(QUrl::fromLocalFile(package()));
    ASSERT_TRUE(vault->saveDocument()) << "a new vault has only its properties";
    EXPECT_EQ(QDir(package()).entryList(QDir::Files), QStringList{QStringLiteral("Properties")});
    EXPECT_EQ(rr::test::modeOf(package()), 0700u);
    EXPECT_EQ(rr::test::modeOf(package() + QStringLiteral("/Properties")), 0600u);

    vault->name = QStringLiteral("Personal");
    // The database still lies outside the package; the save has to bring it in under the name
    // skein.db.
    vault->databasePath = database;
    writeFile(package() + QStringLiteral("/skein.db-wal"), "journal");
    rr::Error error;
    ASSERT_TRUE(vault->saveDocument(&error)) << error.fullText().toStdString();
    // Destroys the saved vault, so the values checked below can only come from disk.
    made.reset();

    Vault* reopened = open(package());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->name, QStringLiteral("Personal"));
    EXPECT_EQ(QFile(reopened->databasePath).size(), 3 << 20);
    EXPECT_TRUE(QFile::exists(package() + QStringLiteral("/skein.db-wal")))
        << "files the package does not hold stay";

    // Saving again with the database already in place leaves that file as it is.
    const ino_t before = rr::test::statusOf(reopened->databasePath).st_ino;
    ASSERT_TRUE(reopened->saveDocument());
    // A file replaced by a new one would show another inode number.
    EXPECT_EQ(rr::test::statusOf(package() + QStringLiteral("/skein.db")).st_ino, before);
}

TEST_F(Packages, OpeningFailsClearlyAndAnOpenPackageIsAnsweredAsItIs)
{
    rr::Error error;
    writeFile(folder.filePath(QStringLiteral("plain-file")), "not a folder");
    EXPECT_EQ(open(folder.filePath(QStringLiteral("plain-file")), false, nullptr, &error), nullptr);
    EXPECT_EQ(error.code(), 1);
    EXPECT_FALSE(error.localizedDescription().isEmpty());

    QDir().mkpath(package());
    EXPECT_EQ(open(package(), false, nullptr, &error), nullptr) << "no Properties";
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(controller.documents().isEmpty());

    writeFile(package() + QStringLiteral("/Properties"), "Work");
    // Starts as true, so the false expected below must have been written by the callback.
    bool wasOpen = true;
    Vault* first = open(package(), true, &wasOpen);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(wasOpen);
    EXPECT_EQ(first->windowControllersMade, 1);
    ASSERT_NE(first->windowForSheet(), nullptr);
    EXPECT_TRUE(first->windowForSheet()->isVisible());

    // The extra "/./" names the same folder, so the open document is returned and no second window
    // controller is made.
    EXPECT_EQ(open(package() + QStringLiteral("/./"), true, &wasOpen), first);
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(first->windowControllersMade, 1);
    EXPECT_EQ(controller.maximumRecentDocumentCount(), 0);
}

TEST_F(Packages, ClosingClosesTheWindowsAndLeavesTheController)
{
    QDir().mkpath(package());
    writeFile(package() + QStringLiteral("/Properties"), "Work");
    QPointer<Vault> vault = open(package(), true);
    ASSERT_TRUE(vault);
    QWidget* window = vault->windowForSheet();
    vault->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(controller.documents().isEmpty());
    // The document leaves the controller's list at once but is deleted later. This call carries
    // out the pending deletions of all objects without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vault.isNull());
}

TEST(FileWrapper, OnlyPlainNamesAndRegularFilesAreMembers)
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("Properties")), "x");
    // A folder and a symbolic link lie beside the regular file; neither may appear among the
    // names.
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    QFile::link(QStringLiteral("/etc/hostname"), folder.filePath(QStringLiteral("link")));
    const std::optional<FileWrapper> read = FileWrapper::readDirectory(folder.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fileNames(), QStringList{QStringLiteral("Properties")});

    FileWrapper wrapper;
    // These names are empty, stand for a folder, or contain a slash, so none is a plain file name
    // inside the package.
    for (const char* bad : {"", ".", "..", "../escape", "a/b"})
        EXPECT_FALSE(wrapper.addRegularFile(QString::fromUtf8(bad), "x")) << bad;
    // A missing source is refused when it is added, not later when the package is written.
    EXPECT_FALSE(wrapper.addFileWithPath(QStringLiteral("db"), folder.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(wrapper.fileNames().isEmpty());

    rr::Error error;
    wrapper.addRegularFile(QStringLiteral("Properties"), "y");
    EXPECT_FALSE(wrapper.writeToDirectory(folder.filePath(QStringLiteral("Properties")), &error))
        << "a file where the package should be";
    // A failed write carries code 2, where opening a plain file as a package gave 1.
    EXPECT_EQ(error.code(), 2);
}

TEST_F(Packages, ThePresenterReportsSettledChangesButNotTheDocumentsOwnSaves)
{
    QDir().mkpath(package());
    writeFile(package() + QStringLiteral("/Properties"), "Work");
    Vault* vault = open(package());
    ASSERT_NE(vault, nullptr);
    rr::FilePresenter* presenter = vault->filePresenter();
    ASSERT_NE(presenter, nullptr);
    // A settle time of 150 spans the pauses of 20 ms between the writes below, so the three bursts
    // merge into one report.
    presenter->setSettleTime(150);
    QSignalSpy reports(presenter, &rr::FilePresenter::subitemDidChange);

    // Another program writes the staged file in three bursts.
    const QString staged = package() + QStringLiteral("/staged-websites.db");
    for (int i = 0; i < 3; ++i) {
        // The file is written with 100, 101 and 102 bytes, so each pass is a real change.
        writeFile(staged, QByteArray(100 + i, 's'));
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(rr::test::waitUntil([&] { return !vault->changed.isEmpty(); }));
    // A condition that never holds makes this a plain wait, longer than the settle time, in which
    // a surplus report would show up.
    rr::test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(vault->changed, QStringList{QStringLiteral("staged-websites.db")});

    // A change in place, to a file that was already there.
    QFile file(staged);
    // ReadWrite keeps the old contents. The 27 bytes written from offset 10 end at 37 of 102, so
    // the size stays the same and only the contents change.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(10);
    file.write("more and longer than before");
    file.close();
    ASSERT_TRUE(rr::test::waitUntil([&] { return vault->changed.size() == 2; }));

    vault->name = QStringLiteral("Renamed");
    ASSERT_TRUE(vault->saveDocument());
    rr::test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(vault->changed.size(), 2) << "our own save is no news";
    EXPECT_EQ(reports.count(), 2);

    // The loss of the package itself is reported through a signal separate from the one for files
    // inside it.
    QSignalSpy gone(presenter, &rr::FilePresenter::itemDidChange);
    QDir(package()).removeRecursively();
    EXPECT_TRUE(rr::test::waitUntil([&] { return gone.count() == 1; }));
}

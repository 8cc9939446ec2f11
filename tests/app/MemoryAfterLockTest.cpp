/*
 * Checks that text typed, stored, viewed, searched for or copied in the application is gone from
 * the process's memory once the application is locked. Random markers stand in for each kind of
 * text and go through the user interface and the data model, while the reference copies stay in a
 * mapping the scan ignores. The same scan runs twice: while unlocked it must find several of the
 * markers, which proves that it can, and after the lock it must find none. Between steps the test
 * drains the Qt event queue, since pending events and deletions can still hold text.
 */
#include "tests/app/StartupFixture.h"

#include "editing/QKEditCategorySheetController.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/FreedMemoryScrubbing.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace rr::test {
namespace {

// These values index the marker slots, the copies array and kMarkerNames, so a new marker goes
// before kMarkers and its name at the same position in the list below.
enum Marker { Password, Title, WebAddress, Note, Search, Master, CategoryName, kMarkers };
constexpr std::array<const char*, kMarkers> kMarkerNames = {
    "entry password", "title", "web address", "note text", "search text", "master password", "category name"};
// Counted in letters: 24 bytes in the 8-bit form, 48 in UTF-16. With 26^24 possible strings, a
// chance match elsewhere in memory is not a concern.
constexpr std::size_t kLength = 24;

// Random lower-case markers, and their UTF-16 forms, in a mapping of their own that the scan
// leaves out: the only copies the test keeps are there.
class Markers {
  public:
    Markers()
    {
        // An anonymous mapping starts out zeroed, and the UTF-16 forms rely on that.
        m_region = static_cast<char*>(
            ::mmap(nullptr, kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (int m = 0; m < kMarkers; ++m) {
            char* text = latin1(Marker(m));
            for (std::size_t i = 0; i < kLength; ++i)
                text[i] = char('a' + QRandomGenerator::system()->bounded(26));
            char* wide = utf16(Marker(m));
            // Only the even bytes are written. The odd ones stay zero, which makes each pair a
            // little-endian UTF-16 code unit for a plain ASCII letter.
            for (std::size_t i = 0; i < kLength; ++i)
                wide[2 * i] = text[i];
        }
    }
    ~Markers() { ::munmap(m_region, kRegion); }
    Markers(const Markers&) = delete;
    Markers& operator=(const Markers&) = delete;

    // Each call makes a fresh copy on the heap, outside the excluded mapping. Use it as a
    // temporary: a QString kept in a local variable would be found by the final scan.
    QString text(Marker m) const { return QString::fromLatin1(latin1(m), qsizetype(kLength)); }
    // Each marker owns two neighbouring slots, 8-bit first. Title is 1, so its 8-bit form starts
    // at byte 128 and its UTF-16 form at 192.
    char* latin1(Marker m) const { return m_region + m * 2 * kSlot; }
    char* utf16(Marker m) const { return m_region + (m * 2 + 1) * kSlot; }
    const char* begin() const { return m_region; }
    const char* end() const { return m_region + kRegion; }

  private:
    // A slot must hold the 48 bytes of the longer form, and all slots must fit the region: 7
    // markers * 2 * 64 = 896 of 4096 bytes.
    static constexpr std::size_t kSlot = 64;
    static constexpr std::size_t kRegion = 4096;
    char* m_region = nullptr;
};

struct Found {
    // Both forms of a marker add to the same count.
    std::array<int, kMarkers> copies = {};
    std::size_t bytesRead = 0;
    // Holds marker names and addresses, never marker text, so a result kept from one scan adds no
    // hits to the next.
    std::vector<std::string> where; // a few hits, for the failure message
};

// Reads every readable mapping of this process through /proc/self/mem and counts the markers in
// it, in one-byte and UTF-16 form. Mappings of a gigabyte and more are a sanitizer's shadow and
// reserved address space, never a heap that held text.
Found scanOwnMemory(const Markers& markers)
{
    constexpr std::size_t kChunk = 1 << 20;
    // As long as the longest needle, so a marker split between two chunks is whole once the tail
    // of the first is put in front of the second.
    constexpr std::size_t kOverlap = 2 * kLength;
    constexpr std::size_t kHuge = std::size_t(1) << 30;
    // Mapped directly rather than taken from the heap: its address range can be left out of the
    // scan, and unmapping it removes the text it collected, so a later scan does not meet
    // leftovers of this one.
    auto* buffer = static_cast<char*>(
        ::mmap(nullptr, kChunk + kOverlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    Found found;
    std::ifstream maps("/proc/self/maps");
    struct Range {
        std::uintptr_t from, to;
        std::string name;
    };
    std::vector<Range> ranges;
    // The list is completed before any memory is read. A line starting "1000-3000 rw-p" gives from
    // 0x1000 and to 0x3000, with the end not included.
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string span, perms, offset, device, inode, name;
        fields >> span >> perms >> offset >> device >> inode;
        // Takes the rest of the line, so a path with spaces stays whole. For anonymous memory
        // nothing is left and name stays empty.
        std::getline(fields >> std::ws, name);
        const auto dash = span.find('-');
        const std::uintptr_t from = std::stoull(span.substr(0, dash), nullptr, 16);
        const std::uintptr_t to = std::stoull(span.substr(dash + 1), nullptr, 16);
        if (perms[0] != 'r' || name == "[vvar]" || name == "[vsyscall]" || to - from >= kHuge)
            continue;
        ranges.push_back({from, to, name});
    }
    // Reading through this file turns an unreadable page into a failed pread, where following a
    // pointer to it would crash the test.
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    // Tested per hit and not per mapping, because the kernel may merge neighbouring anonymous
    // mappings into one entry that also holds ordinary data.
    const auto excluded = [&](std::uintptr_t address) {
        return (address >= std::uintptr_t(markers.begin()) && address < std::uintptr_t(markers.end())) ||
               (address >= std::uintptr_t(buffer) && address < std::uintptr_t(buffer) + kChunk + kOverlap);
    };
    for (const auto& [from, to, name] : ranges) {
        // Starts at zero for each mapping, so bytes from two unrelated mappings are never joined
        // into a false hit.
        std::size_t carried = 0;
        for (std::uintptr_t at = from; at < to; at += kChunk) {
            const std::size_t want = std::min<std::size_t>(kChunk, to - at);
            // New bytes land right behind the carried ones, so buffer[carried] corresponds to
            // address at.
            const ssize_t got = ::pread(mem, buffer + carried, want, off_t(at));
            if (got <= 0) {
                // Bytes from before an unreadable stretch must not be joined to those after it.
                carried = 0;
                continue;
            }
            found.bytesRead += std::size_t(got);
            const std::size_t size = carried + std::size_t(got);
            for (int m = 0; m < kMarkers; ++m) {
                // The needles are passed as pointers into the marker mapping, so the search itself
                // makes no further copies.
                for (const auto& [needle, length] : {std::pair{markers.latin1(Marker(m)), kLength},
                                                     std::pair{markers.utf16(Marker(m)), 2 * kLength}}) {
                    const char* cursor = buffer;
                    while (const void* hit =
                               ::memmem(cursor, std::size_t(buffer + size - cursor), needle, length)) {
                        const std::size_t offset = std::size_t(static_cast<const char*>(hit) - buffer);
                        cursor = static_cast<const char*>(hit) + length;
                        // With 48 bytes carried, an 8-bit hit at offset 30 ends at 54, so it
                        // reaches into the new chunk and counts; its address is at - 18. One at
                        // offset 10 ends at 34 and is skipped below.
                        const std::uintptr_t address = at + offset - carried;
                        // A hit wholly in the carried bytes was counted with the chunk before.
                        if (offset + length <= carried || excluded(address))
                            continue;
                        ++found.copies[m];
                        // Limits only the listed places; the count above goes on.
                        if (found.where.size() < 40) {
                            std::ostringstream place;
                            place << kMarkerNames[m] << (length == kLength ? " (8-bit)" : " (UTF-16)")
                                  << " at 0x" << std::hex << address << " in "
                                  << (name.empty() ? "anonymous memory" : name);
                            found.where.push_back(place.str());
                        }
                    }
                }
            }
            carried = std::min(kOverlap, size);
            // After a very short read the tail and the start of the buffer can overlap, which
            // memmove allows.
            std::memmove(buffer, buffer + size - carried, carried);
        }
    }
    ::close(mem);
    ::munmap(buffer, kChunk + kOverlap);
    return found;
}

// Qt does not run deferred deletions from processEvents outside an event loop, so they are sent
// explicitly. Several rounds are made because handling one event can post others.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The whole way through the application: a vault with one entry, a lock, an unlock through
// the lock screen, the entry viewed, a search, a lock; then the process's memory is read.
TEST(MemoryAfterLock, NoViewedValueSearchOrPasswordRemains)
{
    // Comes first because the test's own temporaries from Markers::text are released without being
    // wiped here, so the final zero counts depend on this.
    ASSERT_TRUE(freedMemoryIsScrubbed());
    Markers markers;
    StartupFixture startup;
    startup.launch();
    startup.createDatabase(markers.text(Master));
    QKDocument& document = *startup.document();
    EditWindowController& window = *document.editWindowController();
    {
        // The inner scope drops the test's own handles to the category and entry before the first
        // lock.
        auto category = DMCategory::create(QStringLiteral("Logins"));
        category->save();
        auto entry = DMEntry::create();
        // The name carries two markers: the search matches on the second, and the entry is
        // recognised by the first at its start.
        entry->setName(markers.text(Title) + QLatin1Char(' ') + markers.text(Search));
        entry->setCategory(category);
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Password")), markers.text(Password)));
        entry->addFieldObject(DMField::create(DMType::typeWithName(QStringLiteral("Website")),
                                              QStringLiteral("https://") + markers.text(WebAddress) +
                                                  QStringLiteral(".example/")));
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Note")), markers.text(Note)));
        entry->save();
    }
    AppDelegate& delegate = *startup.delegate;
    VeilDBManager& manager = VeilDBManager::sharedManager();
    // The end of first-run setup shows the new vault's content, so that the lock below is real.
    window.setupViewControllerDidFinish();
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLocked(); }));
    // Both conditions are needed: the application reporting itself locked does not by itself show
    // that the database is closed.
    const auto fullyLocked = [&] { return delegate.isLocked() && !manager.isDatabaseUnlocked(); };
    delegate.lockApplication();
    ASSERT_TRUE(waitUntil(fullyLocked));

    window.showWindow();
    ASSERT_TRUE(window.isShowingLoginView());
    // Typed key by key, so the master password passes through the real input field and whatever
    // that field keeps.
    QTest::keyClicks(window.activeMasterPasswordField(), markers.text(Master));
    QTest::keyClick(window.activeMasterPasswordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !delegate.isLocked() && !window.isShowingLoginView(); }, 20000));

    window.selectCategory(DMCategory::categoryWithName(QStringLiteral("Logins")));
    settle();
    ASSERT_EQ(window.entriesView()->model()->rowCount(), 1);
    window.entriesView()->selectRow(0);
    settle();
    ASSERT_TRUE(window.selectedEntry());
    ASSERT_TRUE(window.selectedEntry()->name().startsWith(markers.text(Title)));

    // A category named in the kept category sheet.
    window.addCategory();
    QKEditCategorySheetController* sheet = window.editCategorySheetController();
    ASSERT_TRUE(waitUntil([&] { return sheet->window()->isVisible(); }));
    QTest::keyClicks(sheet->nameField(), markers.text(CategoryName));
    sheet->dismissButton()->click();
    settle();
    // Shows that the name typed in the sheet really reached the stored categories, so its later
    // absence from memory means something.
    ASSERT_TRUE(DMCategory::categoryWithName(markers.text(CategoryName)));

    window.searchField()->setFocus();
    QTest::keyClicks(window.searchField(), markers.text(Search));
    settle();
    ASSERT_TRUE(window.isSearching());
    QAbstractItemModel* results = window.entriesView()->model();
    // Stays -1 if no row matches. The row is looked up by title, as the results may hold other
    // rows.
    int resultRow = -1;
    for (int row = 0; row < results->rowCount() && resultRow < 0; ++row)
        if (results->index(row, 0).data().toString().startsWith(markers.text(Title)))
            resultRow = row;
    ASSERT_GE(resultRow, 0) << "the search finds the entry";
    window.entriesView()->selectRow(resultRow);
    settle();
    ASSERT_TRUE(window.selectedEntry());
    // Copied as a whole record, password included, to the private record pasteboard.
    window.tableViewCopy(window.entriesView(), nullptr);
    // And the password alone to the system clipboard, marked as a secret, as a copy of the field
    // puts it there.
    QVEraseboard::sharedEraseboard().setString(markers.text(Password));
    // Without this, the check for an empty clipboard after the lock could pass because nothing was
    // ever put there.
    ASSERT_EQ(QGuiApplication::clipboard()->text(), markers.text(Password));
    // The scan sees what the window shows while unlocked.
    const Found shown = scanOwnMemory(markers);
    // If these fail, zero counts after the lock would prove nothing. The master password and the
    // web address are not checked here.
    EXPECT_GT(shown.copies[Title], 0);
    EXPECT_GT(shown.copies[Search], 0);
    EXPECT_GT(shown.copies[Password], 0);
    EXPECT_GT(shown.copies[Note], 0);
    EXPECT_GT(shown.copies[CategoryName], 0);

    delegate.lockApplication();
    ASSERT_TRUE(waitUntil(fullyLocked));
    // Objects queued for deletion by the lock still hold their memory until the queue is drained,
    // so this must come before the scan.
    settle();

    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    const Found found = scanOwnMemory(markers);
    // If /proc/self/mem could not be read, every count would be zero and the checks below would
    // pass without having looked at anything.
    EXPECT_GT(found.bytesRead, std::size_t(1) << 20) << "the scan read the heap";
    std::string where;
    for (const std::string& place : found.where)
        where += place + "\n";
    // EXPECT and not ASSERT, so one run reports every marker that remains, each with the list of
    // places.
    for (int m = 0; m < kMarkers; ++m)
        EXPECT_EQ(found.copies[m], 0) << kMarkerNames[m] << "\n" << where;
}

} // namespace
} // namespace rr::test

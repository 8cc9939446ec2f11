// Every page is authenticated: a byte changed, a page moved or swapped, or a file cut short is an
// error (a damaged vault at open, SQLITE_CORRUPT when read), never silently wrong data.
#include "VaultTestSupport.h"

#include <functional>

namespace rr::veildb::test {
namespace {

constexpr int kHeader = 4096;
constexpr int kPage = 4096;

// Page numbers start at 1 and follow the header: page 1 begins at 4096 and page 5 at 4096 + 4 *
// 4096 = 20480.
int pageAt(int pageNumber)
{
    return kHeader + (pageNumber - 1) * kPage;
}

// Inverts the lowest bit, so the byte is certain to differ whatever it held before.
void flip(QByteArray& bytes, int at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
}

void swapPages(QByteArray& bytes, int a, int b)
{
    // Page a must be copied out first, since the next line overwrites it.
    const QByteArray first = bytes.mid(pageAt(a), kPage);
    bytes.replace(pageAt(a), kPage, bytes.mid(pageAt(b), kPage));
    bytes.replace(pageAt(b), kPage, first);
}

enum class Outcome { Opens, Damaged, CorruptWhenRead, OtherError };

std::ostream& operator<<(std::ostream& out, Outcome o)
{
    // Indexed by the enum's value, so the order here must match Outcome.
    const char* names[] = {"opens", "damaged", "corrupt when read", "other error"};
    return out << names[static_cast<int>(o)];
}

class Tampering : public VaultTest {
  protected:
    // Sorts a file by how far it gets: an exception from open is Damaged or OtherError, then a
    // full read of the table may give CorruptWhenRead. Opens needs both a clean read and an
    // integrity check answering "ok", so wrong data that raises no error ends as OtherError.
    Outcome outcome(const QString& name)
    {
        std::unique_ptr<Database> vault;
        try {
            vault = open(name);
        } catch (const VeilDBException& e) {
            return e.failure() == OpenFailure::Damaged ? Outcome::Damaged : Outcome::OtherError;
        }
        // Summing the payload lengths makes SQLite visit every row of the table, so a bad page
        // holding rows cannot go unread.
        const int rc = tryExec(vault->handle(), "SELECT sum(length(payload)) FROM t");
        if (rc == SQLITE_CORRUPT)
            return Outcome::CorruptWhenRead;
        return rc == SQLITE_DONE && scalar(vault->handle(), "PRAGMA integrity_check") == "ok"
                   ? Outcome::Opens
                   : Outcome::OtherError;
    }
};

TEST_F(Tampering, EveryChangeIsDetected)
{
    createSampleVault("vault.db", 400);
    createSampleVault("other.db", 400); // same password, another file id
    const QByteArray original = readAll(file("vault.db"));
    const QByteArray other = readAll(file("other.db"));
    // The file must reach past offset 32768, so pages 1 to 7 are complete and every page edited or
    // swapped below really exists.
    ASSERT_GT(original.size(), pageAt(8));

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        Outcome expected;
    };
    // Within a page, offset 4056 starts the nonce and 4080 the tag, which runs to the page's end
    // at 4096. Changes to the header, page 1 or the file's length are expected to fail at open;
    // changes confined to later pages show only when those pages are read. Cutting at pageAt(4) =
    // 16384 keeps the header and pages 1 to 3.
    const Case cases[] = {
        {"untouched", [](QByteArray&) {}, Outcome::Opens},
        {"byte inside a page", [](QByteArray& b) { flip(b, pageAt(5) + 1000); }, Outcome::CorruptWhenRead},
        {"byte of page 1", [](QByteArray& b) { flip(b, pageAt(1) + 50); }, Outcome::Damaged},
        {"nonce", [](QByteArray& b) { flip(b, pageAt(5) + 4056 + 3); }, Outcome::CorruptWhenRead},
        {"tag", [](QByteArray& b) { flip(b, pageAt(5) + 4080 + 7); }, Outcome::CorruptWhenRead},
        {"header salt", [](QByteArray& b) { flip(b, 30); }, Outcome::Damaged},
        {"header unused area", [](QByteArray& b) { flip(b, 2000); }, Outcome::Damaged},
        {"two pages swapped", [](QByteArray& b) { swapPages(b, 4, 5); }, Outcome::CorruptWhenRead},
        {"page from another vault",
         [&](QByteArray& b) { b.replace(pageAt(5), kPage, other.mid(pageAt(5), kPage)); },
         Outcome::CorruptWhenRead},
        {"cut to half a page", [](QByteArray& b) { b.truncate(kPage / 2); }, Outcome::Damaged},
        {"cut to the header", [](QByteArray& b) { b.truncate(kHeader); }, Outcome::Damaged},
        {"cut to nothing", [](QByteArray& b) { b.clear(); }, Outcome::Damaged},
        {"cut inside page 1", [](QByteArray& b) { b.truncate(kHeader + kPage / 2); }, Outcome::Damaged},
        {"last pages cut off", [](QByteArray& b) { b.truncate(pageAt(4)); }, Outcome::Damaged},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes don't add up from one case to the next.
        QByteArray bytes = original;
        c.change(bytes);
        writeAll(file("tampered.db"), bytes);
        EXPECT_EQ(outcome("tampered.db"), c.expected) << c.name;
    }
}

TEST_F(Tampering, AuthenticationFailuresSurfaceAsSqliteCorrupt)
{
    createSampleVault("vault.db", 400);
    QByteArray bytes = readAll(file("vault.db"));
    flip(bytes, pageAt(6) + 10);
    writeAll(file("vault.db"), bytes);
    // Opening has to succeed although page 6 is already altered: the error belongs to the
    // statement that reads that page.
    auto vault = open("vault.db");
    EXPECT_EQ(tryExec(vault->handle(), "SELECT count(payload) FROM t"), SQLITE_CORRUPT);
    EXPECT_STREQ(sqlite3_errmsg(vault->handle()), "database disk image is malformed");
    EXPECT_EQ(tryExec(vault->handle(), "PRAGMA integrity_check"), SQLITE_CORRUPT);
}

} // namespace
} // namespace rr::veildb::test

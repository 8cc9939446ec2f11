/*
 * Exercises entries, fields, labels, categories and attachments against an SQLite database:
 * searching, ordering, saving, deleting, notifying and merging staged fields. The fixture fills a
 * vault before each test and installs a clock that the test moves by hand. Tests change records
 * through their objects, or by direct SQL where a state is hard to reach otherwise. Because an
 * object in memory can differ from its row, many results are checked on a second object read by
 * key or with a scalar query. Reading by key brings only the base of an entry, so its fields and
 * attachments need loadAssociations, and attachment contents a further load.
 */
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVAttachmentImport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

#include <atomic>

#include <gtest/gtest.h>

using namespace rr;
using rr::test::names;
using rr::test::TestVault;

namespace {

// A small vault: two categories, five entries, a note.
class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Installed before the first record is made, so that the records are created under the
        // manual clock; TearDown takes it out again so that it does not reach into other tests.
        Clock::install(clock);
        work = DMCategory::create(QStringLiteral("Work"));
        work->save();
        home = DMCategory::create(QStringLiteral("Home"));
        home->save();
        // The values are chosen for the search tests: this password holds a literal percent sign
        // and the Bank user name a literal underscore, both of which are wildcards in an SQL LIKE
        // pattern.
        mail = vault.addEntry(QStringLiteral("Mail"), work,
                              {{QStringLiteral("Email"), QStringLiteral("jane@example.com")},
                               {QStringLiteral("Password"), QStringLiteral("100% sure")}});
        bank = vault.addEntry(QStringLiteral("Bank"), home,
                              {{QStringLiteral("Username"), QStringLiteral("jane_doe")},
                               {QStringLiteral("PIN"), QStringLiteral("4321")}},
                              true);
        shop = vault.addEntry(QStringLiteral("Über Shop"), home,
                              {{QStringLiteral("Website"), QStringLiteral("https://shop.example")}});
        wiki = vault.addEntry(QStringLiteral("wiki"), work,
                              {{QStringLiteral("Username"), QStringLiteral("jdoe")}}, true);
        empty = vault.addEntry(QStringLiteral("Empty"), work, {});
        // The first line of the text serves as the name of the note, which is why the tests look
        // for "Mail server notes"; the rest is found only through its text.
        note = DMEntry::entryWithNote(QStringLiteral("Mail server notes\nport 993"));
        note->setCategory(work);
        note->save();
    }
    void TearDown() override { Clock::install(nullptr); }

    // Destroyed after the clock and the record pointers, since members go in reverse order of
    // declaration.
    TestVault vault;
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc().addDays(-1));
    DMCategoryPtr work, home;
    DMEntryPtr mail, bank, shop, wiki, empty, note;
};

} // namespace

TEST_F(RecordsTest, SearchMatchesTextLiterallyInTheChosenScopes)
{
    struct Case {
        QString text;
        bool entries, fields, labels;
        QStringList expected; // favourites first, then by name
    };
    // As a wildcard "%" would match every record, but only Mail holds the character itself, in
    // "100% sure". "JANE" finds both jane values whatever the case, with Bank first because it is
    // a favourite. With the field scope off, "jane" finds nothing, as no name contains it.
    const QList<Case> cases = {
        {QStringLiteral("mail"),
         true,
         false,
         false,
         {QStringLiteral("Mail"), QStringLiteral("Mail server notes")}},
        {QStringLiteral("JANE"), true, true, false, {QStringLiteral("Bank"), QStringLiteral("Mail")}},
        {QStringLiteral("jane"), true, false, false, {}},
        {QStringLiteral("über"), true, false, false, {QStringLiteral("Über Shop")}},
        {QStringLiteral("%"), true, true, false, {QStringLiteral("Mail")}},
        {QStringLiteral("_"), true, true, false, {QStringLiteral("Bank")}},
        {QStringLiteral("e_d"), true, true, false, {QStringLiteral("Bank")}},
        {QStringLiteral("pin"), false, false, true, {QStringLiteral("Bank")}},
        {QStringLiteral("username"), false, true, true, {QStringLiteral("Bank"), QStringLiteral("wiki")}},
        {QStringLiteral("'; DROP TABLE entries; --"), true, true, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(DMEntry::searchEntriesForStringByFavorite(c.text, c.entries, c.fields, c.labels)),
                  c.expected)
            << c.text.toStdString();
    // Five entries and the note are still there, so the quoted statement among the search texts
    // was matched as text and not run.
    EXPECT_EQ(DMEntry::count(), 6);

    // The pickers: no notes, no entries without fields.
    EXPECT_EQ(
        names(DMEntry::searchEntriesForStringByFavoriteNoNotesExcludingEmptyEntries(QStringLiteral("mail"))),
        (QStringList{QStringLiteral("Mail")}));
    // The name matches, yet the entry has no fields and is left out.
    EXPECT_TRUE(DMEntry::searchEntriesForStringByFavoriteNoNotesExcludingEmptyEntries(QStringLiteral("empty"))
                    .isEmpty());
    // An empty search text returns everything but the note. Unlike the picker above, this one
    // keeps the entry without fields.
    const auto all = DMEntry::searchEntriesForStringByFavoriteNoNotesAndReturnFirstLoginFieldValue(QString());
    // Must stop the test on a mismatch, since the lines below index into the list. The order is
    // the favourites Bank and wiki, then the others by name, without regard to case.
    ASSERT_EQ(names(all),
              (QStringList{QStringLiteral("Bank"), QStringLiteral("wiki"), QStringLiteral("Empty"),
                           QStringLiteral("Mail"), QStringLiteral("Über Shop")}));
    // The login value is taken from the Username field here and from the Email field for Mail.
    EXPECT_EQ(all[0]->firstLoginFieldValue(), QStringLiteral("jane_doe"));
    EXPECT_EQ(all[3]->firstLoginFieldValue(), QStringLiteral("jane@example.com"));

    bank->loadAssociations();
    // Both values and labels are searched and the result is a position in the field list: "432"
    // lies in the PIN at 1, "user" in the label Username at 0. "%" is taken literally and gives -1
    // for no match.
    EXPECT_EQ(bank->firstIndexMatchOfFieldLikeText(QStringLiteral("432")), 1);
    EXPECT_EQ(bank->firstIndexMatchOfFieldLikeText(QStringLiteral("user")), 0);
    EXPECT_EQ(bank->firstIndexMatchOfFieldLikeText(QStringLiteral("%")), -1);
}

// Typing on looks again only at the values that held the shorter text; any key, even one with
// quotes and backslashes, is found among the earlier results.
TEST_F(RecordsTest, SearchTypedOnLooksOnlyAtValuesThatHeldTheShorterText)
{
    // Receives the keys of the entries whose field values held the text, in result order. A match
    // by name alone is not reported here, so this list can be shorter than the result, and it is
    // what a later, longer search may pass as its field candidates.
    QStringList matches;
    const auto found =
        DMEntry::searchEntriesForStringByFavorite(QStringLiteral("jane"), true, true, false, &matches);
    EXPECT_EQ(names(found), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
    EXPECT_EQ(matches, (QStringList{bank->key(), mail->key()}));
    // Emptied by hand before each reuse, so that every check sees the keys of its own search only.
    matches.clear();
    DMEntry::searchEntriesForStringByFavorite(QStringLiteral("mail"), true, true, false, &matches);
    // Mail by its name alone, the note by its text too.
    EXPECT_EQ(matches, QStringList{note->key()});
    matches.clear();
    // With the field scope off no values are looked at, so no key is reported.
    DMEntry::searchEntriesForStringByFavorite(QStringLiteral("jane"), true, false, false, &matches);
    EXPECT_TRUE(matches.isEmpty());

    const QString odd = QStringLiteral("odd \"key\" \\ \t");
    {
        // The entry and its fields must change key together, or the fields would belong to an
        // entry that no longer exists. The mail object still holds the old key afterwards, so the
        // renamed row has to be reached through odd.
        DatabaseTransaction transaction(vault.manager);
        vault.manager.execute(QStringLiteral("UPDATE entries SET id = ? WHERE id = ?;"), {odd, mail->key()});
        vault.manager.execute(QStringLiteral("UPDATE fields SET entry_id = ? WHERE entry_id = ?;"),
                              {odd, mail->key()});
        transaction.commit();
    }
    const QStringList keys{bank->key(), odd, wiki->key()};
    const QStringList none;
    const QStringList oddOnly{odd};
    struct Case {
        QString text;
        // Null means that the values of all the given keys are searched. A pointer to an empty
        // list means that no values are, which leaves matches by name only.
        const QStringList* fieldCandidates;
        QStringList expected;
    };
    // For "jane" the candidates decide the result: null finds Bank and Mail, oddOnly leaves Mail,
    // and none leaves nothing. "i" with no candidates still finds wiki and Mail, because names are
    // searched for every key in the list.
    const QList<Case> cases = {
        {QStringLiteral("jane"), nullptr, {QStringLiteral("Bank"), QStringLiteral("Mail")}},
        {QStringLiteral("jane"), &oddOnly, {QStringLiteral("Mail")}},
        {QStringLiteral("jane"), &none, {}},
        {QStringLiteral("i"), &none, {QStringLiteral("wiki"), QStringLiteral("Mail")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(DMEntry::searchEntriesForStringByFavoriteAmong(keys, c.text, true, true, false,
                                                                       c.fieldCandidates)),
                  c.expected)
            << c.text.toStdString() << " " << (c.fieldCandidates ? c.fieldCandidates->size() : -1);

    // Loading for a list of entries has to cope with the odd key as well; both fields of Mail must
    // come back under it.
    const QList<DMEntryPtr> loaded{DMEntry::entryWithKey(odd)};
    ASSERT_NE(loaded.first(), nullptr);
    DMEntry::loadAssociations(loaded);
    EXPECT_EQ(loaded.first()->fields().size(), 2);
}

TEST_F(RecordsTest, FavouritesRecentsJournalAndHistoryQueries)
{
    EXPECT_EQ(names(DMEntry::getFavorites()), (QStringList{QStringLiteral("Bank"), QStringLiteral("wiki")}));

    // wiki is touched at 0 s and 120 s, Mail at 60 s. wiki must therefore be listed once, at its
    // latest touch and ahead of Mail, and entries never touched must not appear.
    wiki->updateTouchedHistory();
    clock->advance(60'000);
    mail->updateTouchedHistory();
    clock->advance(60'000);
    wiki->updateTouchedHistory();
    EXPECT_EQ(names(DMEntry::getRecentEntries()),
              (QStringList{QStringLiteral("wiki"), QStringLiteral("Mail")}));
    EXPECT_EQ(DMEntry::entryWithKey(wiki->key())->touched_at(), DataModel::timestamp(clock->now()));

    // DMEntrySelect supplies the columns and the tables, with the entries table under the alias e,
    // so the caller adds only the condition and the order. Type 1 selects the note alone among the
    // six records.
    const auto journal =
        DMEntry::getEntriesWithSQL(QStringLiteral("SELECT %1 WHERE e.type = ? ORDER BY e.created_at DESC;")
                                       .arg(DMEntry::DMEntrySelect()),
                                   {1});
    EXPECT_EQ(names(journal), (QStringList{QStringLiteral("Mail server notes")}));

    // The history groups compare the stamps with SQLite's own clock.
    const QList<QPair<DMEntryPtr, QString>> ages = {
        {mail, QStringLiteral("-10 days")},  {bank, QStringLiteral("-45 days")},
        {shop, QStringLiteral("-100 days")}, {wiki, QStringLiteral("-400 days")},
        {empty, QStringLiteral("+2 days")},  {note, QStringLiteral("-500 days")},
    };
    // Written by SQL because a save would set its own time. The offsets put one entry in each of
    // the first three ranges and two in the last, and leave the fourth empty.
    for (const auto& [entry, age] : ages)
        vault.manager.execute(
            QStringLiteral("UPDATE entries SET updated_at = datetime('now', ?) WHERE id = ?"),
            {age, entry->key()});
    const QStringList buckets = {
        QStringLiteral("e.updated_at >= date('now', '-30 days') AND e.updated_at < datetime('now') ORDER BY "
                       "e.updated_at DESC"),
        QStringLiteral("e.updated_at >= date('now', '-60 days') AND e.updated_at < date('now', '-30 days') "
                       "ORDER BY e.updated_at DESC"),
        QStringLiteral("e.updated_at >= date('now', '-180 days') AND e.updated_at < date('now', '-60 days') "
                       "ORDER BY e.updated_at DESC"),
        QStringLiteral("e.updated_at >= date('now', '-365 days') AND e.updated_at < date('now', '-180 days') "
                       "ORDER BY e.updated_at DESC"),
        QStringLiteral(
            "e.updated_at < date('now', '-365 days') ORDER BY et.touched_at ASC, e.updated_at DESC"),
    };
    QList<QStringList> found;
    for (const QString& clause : buckets)
        found << names(DMEntry::getEntriesWhere(clause));
    // Empty is in no range, since it lies two days ahead and the first range ends at the present.
    // In the last one the note precedes wiki although wiki was updated later: touched_at sorts
    // first, the note was never touched, and SQLite puts nulls first in ascending order.
    EXPECT_EQ(found, (QList<QStringList>{{QStringLiteral("Mail")},
                                         {QStringLiteral("Bank")},
                                         {QStringLiteral("Über Shop")},
                                         {},
                                         {QStringLiteral("Mail server notes"), QStringLiteral("wiki")}}));
}

// Entries read in one query share one object per category; separate reads do not.
TEST_F(RecordsTest, EntriesReadTogetherShareTheirCategoryObject)
{
    // An entry without a category must give a null category, not an empty object.
    const auto uncategorised = DMEntry::create();
    uncategorised->setName(QStringLiteral("Loose"));
    uncategorised->save();

    const QList<DMEntryPtr> all = DMEntry::getEntries();
    // The raw pointers are only compared for identity and never followed.
    QHash<QString, DMCategory*> seen;
    for (const DMEntryPtr& entry : all) {
        const DMCategoryPtr category = entry->category();
        if (entry->category_id().isEmpty()) {
            EXPECT_EQ(category, nullptr) << entry->name().toStdString();
            continue;
        }
        ASSERT_NE(category, nullptr) << entry->name().toStdString();
        EXPECT_EQ(category->key(), entry->category_id());
        EXPECT_EQ(category->name(),
                  entry->category_id() == work->key() ? QStringLiteral("Work") : QStringLiteral("Home"));
        // Filling the category from the joined row must not count as a change, or a later save
        // would write it for nothing.
        EXPECT_FALSE(category->isDirty());
        // A key seen for the first time inserts a null pointer, which is then set through the
        // reference; later entries of the same category are compared with that first object.
        DMCategory*& shared = seen[category->key()];
        if (!shared)
            shared = category.get();
        EXPECT_EQ(category.get(), shared) << entry->name().toStdString();
    }
    EXPECT_EQ(seen.size(), 2);

    const DMEntryPtr again = DMEntry::entryWithKey(mail->key());
    ASSERT_NE(again->category(), nullptr);
    EXPECT_NE(again->category().get(), seen.value(work->key()));
}

TEST_F(RecordsTest, SavingStoresOrderAndRemovalsButKeepsWhatWasNotLoaded)
{
    // Only the base was read: saving a rename must not drop the fields.
    auto baseOnly = DMEntry::entryWithKey(mail->key());
    baseOnly->setName(QStringLiteral("Mailbox"));
    baseOnly->save();
    // The object still has the old name, so it is read again before the edits below.
    mail->load();
    EXPECT_EQ(mail->name(), QStringLiteral("Mailbox"));
    ASSERT_EQ(mail->fields().size(), 2);

    // Three edits and a save follow, yet two signals are expected: one when the entry first
    // becomes dirty and one when the save clears it.
    QSignalSpy dirty(mail.get(), &DataModel::dirtyChanged);
    mail->addFieldObject(
        DMField::create(DMType::typeWithName(QStringLiteral("Recovery Code")), QStringLiteral("R-1")));
    // The list goes from Email, Password, Recovery Code to Recovery Code, Email, Password, which
    // puts the password at index 2 for the removal.
    mail->moveField(2, 0);
    mail->removeFieldAtIndex(2); // the password
    EXPECT_TRUE(mail->isDirty());
    mail->save();
    EXPECT_FALSE(mail->isDirty());
    EXPECT_EQ(dirty.count(), 2);

    const auto stored = DMEntry::entryWithKey(mail->key());
    stored->loadAssociations();
    QStringList labels;
    for (const auto& field : stored->fields())
        labels << field->labelName();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Recovery Code"), QStringLiteral("Email")}));
    // The label made for the new field was stored with it, of the default mode.
    const auto label = DMType::typeIfExistsWithName(QStringLiteral("Recovery Code"), DMModePlainText, false);
    ASSERT_TRUE(label);
    EXPECT_EQ(DMType::getCountForType(label->key()), 1);

    // Destroying a label removes its fields; destroying a category removes its entries.
    label->destroy();
    // The second load has to replace the list and not add to it: the Recovery Code field went with
    // its label and only Email is left.
    stored->loadAssociations();
    EXPECT_EQ(stored->fields().size(), 1);
    home->destroy();
    EXPECT_FALSE(bank->exists());
    EXPECT_EQ(vault.manager
                  .getScalar(QStringLiteral("SELECT COUNT(*) FROM fields WHERE entry_id = ?"), {bank->key()})
                  .toInt(),
              0);
}

// Follows one list through a first save, edits and further saves. What counts is which fields are
// in the list when save() is called, not each step that led there.
TEST_F(RecordsTest, ManyFieldsSaveInOrderAndOnlyWhatLeftTheListIsDeleted)
{
    // More fields than one statement writes, one of them listed twice.
    const auto label = DMType::typeWithName(QStringLiteral("Code"));
    const auto codes = DMEntry::create();
    QList<DMFieldPtr> fields;
    for (int i = 0; i < 40; ++i)
        fields.append(DMField::create(label, QStringLiteral("code %1").arg(i)));
    // The list now has 41 places for 40 fields. The repeated field is stored once, under its later
    // position, so "code 3" comes last.
    fields.append(fields.at(3));
    codes->setFields(fields);
    codes->save();
    // Reads a separate object from the database each time, so the list held by codes cannot hide a
    // row that was not written or not deleted.
    auto values = [](const DMEntryPtr& entry) {
        const auto stored = DMEntry::entryWithKey(entry->key());
        stored->loadAssociations();
        QStringList result;
        for (const auto& field : stored->fields())
            result << field->value();
        return result;
    };
    QStringList expected = values(codes);
    ASSERT_EQ(expected.size(), 40);
    EXPECT_EQ(expected.first(), QStringLiteral("code 0"));
    EXPECT_EQ(expected.last(), QStringLiteral("code 3")); // at its last place

    // Loaded fields: one taken out and put back stays, one replaced is deleted, one removed is.
    codes->loadAssociations();
    // The loaded order is 0, 1, 2, 4 and so on to 39, then 3. Moving code 0 to the end leaves 1,
    // 2, 4 at the front, the replacement takes the place of 2, and removing index 2 drops 4. From
    // 40 fields 39 remain.
    const DMFieldPtr back = codes->fields().at(0);
    codes->removeFieldAtIndex(0);
    codes->addFieldObject(back);
    codes->replaceFieldAtIndex(1, DMField::create(label, QStringLiteral("new")));
    codes->removeFieldAtIndex(2);
    codes->save();
    EXPECT_EQ(values(codes).size(), 39);
    EXPECT_TRUE(values(codes).contains(QStringLiteral("code 0")));
    EXPECT_TRUE(values(codes).contains(QStringLiteral("new")));
    EXPECT_FALSE(values(codes).contains(QStringLiteral("code 2")));
    // Nothing is left to delete once saved, even when the list changes back and forth again.
    codes->setFields(codes->fields());
    codes->save();
    EXPECT_EQ(values(codes).size(), 39);
}

// The near misses matter most: the second key is the first in lower case, the third ends in G,
// which is no hex digit, and the fourth has the usual length with a hyphen one place off. Treating
// one of them as the usual form would change its text on the way back.
TEST_F(RecordsTest, KeysReadBackExactlyAsStoredWhateverTheirForm)
{
    // The usual form is held compactly; anything else (older or synced keys) as its text.
    const QStringList keys = {QStringLiteral("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"),
                              QStringLiteral("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"),
                              QStringLiteral("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1FG"),
                              QStringLiteral("0F1E2D3C4-B5A-4968-8776-A5B4C3D2E1F0"),
                              QStringLiteral("legacy-field-7"),
                              QStringLiteral("\u00dcBER-FIELD")};
    const auto label = DMType::typeWithName(QStringLiteral("Code"));
    label->save();
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(DMField(label, keys.at(i)).key(), keys.at(i));
        // Inserted by SQL so that the rows carry exactly these keys. The idx value follows the
        // list, which lets the loaded keys be compared in order.
        vault.manager.execute(
            QStringLiteral("INSERT INTO fields (id, entry_id, type_id, value, idx, created_at, "
                           "updated_at) VALUES (?, ?, ?, ?, ?, '2024-01-01 00:00:00', "
                           "'2024-01-01 00:00:00');"),
            {keys.at(i), empty->key(), label->key(), QStringLiteral("v%1").arg(i), i});
    }
    const auto stored = DMEntry::entryWithKey(empty->key());
    DMEntry::loadAssociations(QList<DMEntryPtr>{stored});
    QStringList loaded;
    for (const auto& field : stored->fields())
        loaded << field->key();
    EXPECT_EQ(loaded, keys);

    // A save of a loaded field writes the row of its own key, not a new one.
    stored->fields().at(0)->setValue(QStringLiteral("changed"));
    stored->save();
    EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT value FROM fields WHERE id = ?;"), {keys.at(0)}),
              QStringLiteral("changed"));
    // Still one row per key, so the save updated the existing row and did not insert another
    // beside it.
    EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT COUNT(*) FROM fields WHERE entry_id = ?;"),
                                      {empty->key()}),
              keys.size());

    // New keys: version-4 UUIDs in upper case, each its own.
    const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    // A set drops duplicates, so its size falls below 200 if two of the keys are the same.
    QSet<QString> fresh;
    for (int i = 0; i < 200; ++i) {
        const QString key = DMField::create(label)->key();
        EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
        fresh.insert(key);
    }
    EXPECT_EQ(fresh.size(), 200);
}

TEST_F(RecordsTest, SaveThatFailsHalfwayThroughItsFieldsLeavesNothingOfIt)
{
    mail->loadAssociations();
    const QString takenKey = mail->fields().first()->key();
    const QString takenValue = mail->fields().first()->value();
    const auto label = DMType::typeWithName(QStringLiteral("Code"));
    // The first field can be stored without trouble and the second cannot, so the failure comes
    // when part of the save may already be written.
    const auto clash = DMEntry::create();
    clash->setName(QStringLiteral("Clash"));
    const auto first = DMField::create(label, QStringLiteral("first"));
    const auto second = DMField::create(label, QStringLiteral("second"));
    second->setKey(takenKey); // a new field whose key another field holds
    clash->setFields({first, second});
    {
        // Inside the caller's transaction, which goes on and commits.
        DatabaseTransaction outer(vault.manager);
        // The outer transaction commits after the exception, so save() itself has to undo its
        // partial work; waiting for the outer one to roll back would leave the entry and its first
        // field behind.
        EXPECT_THROW(clash->save(), DatabaseException);
        outer.commit();
    }
    // Staying dirty keeps the changes due for saving; a clean flag would make the next save skip
    // them.
    EXPECT_TRUE(clash->isDirty());
    EXPECT_EQ(
        vault.manager.getScalar(QStringLiteral("SELECT COUNT(*) FROM fields WHERE id = ?;"), {first->key()})
            .toInt(),
        0);
    EXPECT_FALSE(clash->exists());
    // The field that already had the key keeps its value: a new field must fail on a taken key and
    // not overwrite the row.
    EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT value FROM fields WHERE id = ?;"), {takenKey}),
              takenValue);
}

TEST_F(RecordsTest, FieldSignalsComeFromItsNotifierAndOutliveNoEntry)
{
    mail->loadAssociations();
    const DMFieldPtr field = mail->fields().first();
    // The field refers back to its entry by a plain pointer, which has to be cleared when the
    // entry goes away, as checked at the end of this test.
    EXPECT_EQ(field->entry(), mail.get());
    QSignalSpy value(field->notifier(), &DMFieldNotifier::valueChanged);
    QSignalSpy dirty(field->notifier(), &DMFieldNotifier::dirtyChanged);
    QSignalSpy masked(field->notifier(), &DMFieldNotifier::displayedMaskedChanged);
    field->setValue(QStringLiteral("jane@example.org"));
    field->setDisplayedMasked(true);
    EXPECT_EQ(value.count(), 1);
    EXPECT_EQ(value.first().first().toString(), QStringLiteral("jane@example.org"));
    EXPECT_EQ(masked.count(), 1);
    mail->save();
    EXPECT_EQ(dirty.count(), 2); // changed, then saved
    // Switches off the signals and not the change itself: the value is still set, but the count
    // stays at 1.
    field->setNotifyObservers(false);
    field->setValue(QStringLiteral("quiet"));
    EXPECT_EQ(value.count(), 1);

    // A field kept after its entry is gone no longer names it.
    DMFieldPtr kept;
    {
        // This is the only owner of the entry, so the end of the block destroys it while the field
        // lives on through kept.
        auto other = DMEntry::entryWithKey(bank->key());
        other->loadAssociations();
        kept = other->fields().first();
        EXPECT_EQ(kept->entry(), other.get());
    }
    EXPECT_EQ(kept->entry(), nullptr);
    // Nothing is checked afterwards; the call just has to work for a field that has no entry to
    // report to.
    kept->setValue(QStringLiteral("still usable"));
}

TEST_F(RecordsTest, AttributesAndNotificationsOfSaving)
{
    int endSession = 0, modified = 0;
    // The callback writes to the two local counters by reference, so the observer has to be
    // removed before they go out of scope.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        DataModelModifiedNotificationName, nullptr, [&](const Notification& n) {
            ++modified;
            endSession += n.userInfo().value(DataModelEndSessionKey).toBool() ? 1 : 0;
        });
    QSignalSpy favourite(bank.get(), &DMEntry::isFavoriteChanged);
    // Writes the one column at once: a fresh read sees the new value without a save, and the
    // object does not become dirty.
    bank->updateAttribute(QStringLiteral("is_favorite"), false, true);
    EXPECT_EQ(favourite.count(), 1);
    EXPECT_FALSE(bank->isDirty());
    EXPECT_FALSE(DMEntry::entryWithKey(bank->key())->is_favorite());
    // The attribute name becomes part of the statement and cannot be bound as a value, so a name
    // that is not a plain column has to be refused.
    EXPECT_THROW(bank->updateAttribute(QStringLiteral("name = 'x', id"), QStringLiteral("y")),
                 DatabaseException);

    wiki->setEndSessionWhenSaving(false);
    wiki->setName(QStringLiteral("Wiki"));
    wiki->save();
    wiki->save(); // nothing changed: nothing written, nothing posted
    NotificationCenter::defaultCenter().removeObserver(token);
    // One notification from the favourite update and one from the first save of wiki. Only the
    // former carries the end-session flag, because wiki had it switched off; the refused update
    // posts nothing.
    EXPECT_EQ(modified, 2);
    EXPECT_EQ(endSession, 1);

    // A pasted copy gets fresh keys all through.
    wiki->loadAssociations();
    const auto copy = wiki->copy();
    copy->save();
    EXPECT_NE(copy->key(), wiki->key());
    EXPECT_NE(copy->fields().first()->key(), wiki->fields().first()->key());
    EXPECT_EQ(DMEntry::count(), 7);
}

TEST_F(RecordsTest, AttachmentThumbnailIsMadeOnDemand)
{
    // The thumbnail keeps the proportions and fits its longer side to 256, so 800 by 400 becomes
    // 256 by 128.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    shop->addAttachment(DMFileAttachment::create(QStringLiteral("logo.png"), png));
    shop->save();

    const auto stored = DMEntry::entryWithKey(shop->key());
    // Known from the base record already, before the associations are loaded.
    EXPECT_TRUE(stored->hasAttachments());
    stored->loadAssociations();
    const auto attachment = stored->attachments().first();
    EXPECT_EQ(attachment->fileType(), DMFileAttachmentTypeImage);
    // The size is available without the contents having been read.
    EXPECT_EQ(attachment->size(), png.size());
    EXPECT_FALSE(attachment->attemptedToLoadThumbnailData());
    attachment->loadThumbnailData();
    const QImage thumbnail = QImage::fromData(attachment->thumbnailData());
    EXPECT_EQ(thumbnail.size(), QSize(256, 128));

    // The contents read on the queue, for a viewer that must not wait.
    auto again = DMEntry::entryWithKey(shop->key());
    again->loadAssociations();
    // Atomic because the completion may run on another thread than the one that reads it.
    std::atomic<bool> loaded{false};
    again->attachments().first()->loadBinaryDataWithCompletion([&](bool ok) { loaded = ok; });
    // The empty block is queued behind the read and waited for, so the completion has run by the
    // time loaded is checked.
    vault.manager.inQueue([] {});
    EXPECT_TRUE(loaded.load());
    EXPECT_EQ(again->attachments().first()->data(), png);

    // Destroyed, it leaves the entry, and the entry's next save does not bring it back.
    attachment->destroy();
    // The entry object that held the attachment drops it at once, which is what keeps the save
    // below from writing it again.
    EXPECT_FALSE(stored->hasAttachments());
    stored->save();
    EXPECT_FALSE(DMEntry::entryWithKey(shop->key())->hasAttachments());
}

TEST_F(RecordsTest, CompressedImportIsStoredCompressedAndReadBackWhole)
{
    QByteArray text;
    // Stops at the first line that takes the text over the limit, so it is too large uncompressed,
    // while its repeated wording lets it compress to well within the limit.
    while (text.size() <= QVAttachmentImport::kMaxAttachmentSize)
        text += "Account statement line " + QByteArray::number(text.size() % 977) + "\n";
    QVAttachmentImport import(QStringLiteral("bank/../statement.txt"), text);
    // Compression is a step of its own and has to come before the attachment is created from the
    // import.
    ASSERT_TRUE(import.compressAttachment());
    ASSERT_TRUE(import.isCompressed());
    shop->addAttachment(DMFileAttachment::createFromImport(import));
    shop->save();

    const qint64 storedBytes =
        vault.manager.getScalar(QStringLiteral("SELECT length(data) FROM attachments WHERE compressed = 1"))
            .toLongLong();
    // Zero would also be the result if no row were marked compressed, so this shows that such a
    // row exists.
    EXPECT_GT(storedBytes, 0);
    EXPECT_LE(storedBytes, QVAttachmentImport::kMaxAttachmentSize);

    auto stored = DMEntry::entryWithKey(shop->key());
    stored->loadAssociations();
    const auto attachment = stored->attachments().first();
    // The import was given a name with path separators; the stored name must not contain any.
    EXPECT_FALSE(attachment->name().contains(QLatin1Char('/')));
    // The size reported is that of the whole text, not of the compressed bytes in the row.
    EXPECT_EQ(attachment->size(), text.size());
    attachment->loadBinaryData();
    EXPECT_EQ(attachment->data(), text);
}

TEST_F(RecordsTest, StagedWebsitesMergeOnceAndSkipDeletedEntries)
{
    // A staged field names its label by key. Of the four staged below, the merge keeps two: one
    // entry is destroyed before it runs, and one label does not exist.
    const QString website = QStringLiteral("5B4C7D1E-0003-4A6B-9C2D-52555255524C");
    DMStagedAutoFillDatabase::stageField(vault.manager, mail->key(), website,
                                         QStringLiteral("https://mail.example"));
    DMStagedAutoFillDatabase::stageField(vault.manager, mail->key(), website,
                                         QStringLiteral("https://webmail.example"));
    DMStagedAutoFillDatabase::stageField(vault.manager, empty->key(), website,
                                         QStringLiteral("https://gone.example"));
    DMStagedAutoFillDatabase::stageField(vault.manager, mail->key(), QStringLiteral("NO-SUCH-LABEL"),
                                         QStringLiteral("x"));
    EXPECT_TRUE(
        DMStagedAutoFillDatabase::containsValue(vault.manager, mail->key(), QStringLiteral("webmail")));
    // "%" is compared literally here as in the search, and no staged value contains it.
    EXPECT_FALSE(DMStagedAutoFillDatabase::containsValue(vault.manager, mail->key(), QStringLiteral("%")));
    empty->destroy();

    const auto merged = DMStagedAutoFillDatabase::merge(vault.manager);
    // Counts entries, not fields: both websites went to Mail, which is reported once.
    ASSERT_EQ(merged.size(), 1);
    // The merge removes the staging file, so the same fields cannot be added a second time; the
    // repeated call at the end finds nothing.
    EXPECT_FALSE(QFileInfo::exists(DMStagedAutoFillDatabase::path(vault.manager)));
    mail->loadAssociations();
    QStringList values;
    for (const auto& field : mail->fields())
        values << field->value();
    // The merged fields follow the existing ones, in the order in which they were staged.
    EXPECT_EQ(values, (QStringList{QStringLiteral("jane@example.com"), QStringLiteral("100% sure"),
                                   QStringLiteral("https://mail.example"),
                                   QStringLiteral("https://webmail.example")}));
    EXPECT_TRUE(DMStagedAutoFillDatabase::merge(vault.manager).isEmpty());
}

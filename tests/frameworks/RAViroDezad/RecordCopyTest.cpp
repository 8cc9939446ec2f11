/*
 * Checks that copying an entry or a category yields independent records with equal content and new
 * keys. The fixture stores a category with two entries, one of them holding two fields and an
 * attachment. Each test copies a record of which only the base was read, saves the copy, and reads
 * it back by key, so that what is compared comes from the database and not from the objects that
 * were copied. The originals are then read again to show that they kept their contents.
 */
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

struct StoredField {
    QString label;
    QString value;
    QString key;
    // Leaves the key out on purpose: a copied field must have the same label and value under
    // another key, so comparing keys would make equal copies look different.
    bool operator==(const StoredField& other) const { return label == other.label && value == other.value; }
};

// Reads the entry anew, so unsaved changes held by other objects do not show. The key must belong
// to a stored entry, as the result is used without a null check.
QList<StoredField> storedFields(const QString& entryKey)
{
    const DMEntryPtr entry = DMEntry::entryWithKey(entryKey);
    entry->loadAssociations();
    QList<StoredField> fields;
    for (const DMFieldPtr& field : entry->fields())
        fields.append({field->type() ? field->type()->name() : QString(), field->value(), field->key()});
    return fields;
}

// Every key of an entry: its own, its fields' and its attachments'.
QSet<QString> keysOf(const DMEntryPtr& entry)
{
    // Callers load the associations first; the set is meant to cover fields and attachments as
    // well as the entry itself.
    QSet<QString> keys{entry->key()};
    for (const DMFieldPtr& field : entry->fields())
        keys.insert(field->key());
    for (const DMFileAttachmentPtr& attachment : entry->attachments())
        keys.insert(attachment->key());
    return keys;
}

class RecordCopyTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        work = DMCategory::create(QStringLiteral("Work"));
        work->setImage(QStringLiteral("icon_briefcase.png"));
        work->save();
        mail = vault.addEntry(QStringLiteral("Mail"), work,
                              {{QStringLiteral("Email"), QStringLiteral("jane@example.com")},
                               {QStringLiteral("Password"), QStringLiteral("hunter2")}},
                              true);
        mail->addAttachment(DMFileAttachment::create(QStringLiteral("key.txt"), QByteArray("ssh-key-bytes")));
        mail->save();
        vault.addEntry(QStringLiteral("Wiki"), work, {{QStringLiteral("Username"), QStringLiteral("jdoe")}});
    }

    // Declared first and so destroyed last, after the record pointers below have been released.
    TestVault vault;
    DMCategoryPtr work;
    DMEntryPtr mail;
};

} // namespace

TEST_F(RecordCopyTest, EntryCopiesCarryEverythingUnderFreshKeysEachTime)
{
    // Read as the lists read records: the base only, fields and attachments not loaded.
    const DMEntryPtr listed = DMEntry::entryWithKey(mail->key());
    ASSERT_FALSE(listed->loadedAssociations());

    // The first copy is made from a record without its fields loaded, the second from a copy not
    // yet saved. So copy() has to fetch what is missing, and also work from what exists only in
    // memory.
    const DMEntryPtr first = listed->copy();
    const DMEntryPtr second = first->copy();
    EXPECT_FALSE(listed->loadedAssociations()) << "copying must not change the record copied";
    first->save();
    second->save();

    const DMEntryPtr original = DMEntry::entryWithKey(mail->key());
    original->loadAssociations();
    // Starts with four keys: the entry, two fields and one attachment. The first copy adds its own
    // four, so the second is compared with eight and a key shared between the two copies would
    // show.
    QSet<QString> seen = keysOf(original);
    for (const DMEntryPtr& copy : {first, second}) {
        SCOPED_TRACE(copy->name().toStdString());
        const DMEntryPtr stored = DMEntry::entryWithKey(copy->key());
        ASSERT_TRUE(stored);
        stored->loadAssociations();
        EXPECT_EQ(stored->name(), QStringLiteral("Mail"));
        EXPECT_TRUE(stored->is_favorite());
        EXPECT_EQ(stored->category_id(), work->key());
        EXPECT_EQ(storedFields(stored->key()), storedFields(original->key()));
        ASSERT_EQ(stored->attachments().size(), 1);
        stored->attachments().first()->loadBinaryData();
        EXPECT_EQ(stored->attachments().first()->data(), QByteArray("ssh-key-bytes"));
        EXPECT_EQ(stored->attachments().first()->name(), QStringLiteral("key.txt"));
        const QSet<QString> keys = keysOf(stored);
        EXPECT_FALSE(keys.intersects(seen)) << "a copy shares no key with the original or another copy";
        seen.unite(keys);
    }
    // The original is untouched.
    EXPECT_EQ(original->fields().size(), 2);
    EXPECT_EQ(original->attachments().size(), 1);
}

TEST_F(RecordCopyTest, CategoryCopiesHoldCopiesOfTheirEntries)
{
    // As the source list holds categories: entries not loaded.
    const DMCategoryPtr listed = DMCategory::categoryWithKey(work->key());
    ASSERT_FALSE(listed->loadedAssociations());

    const DMCategoryPtr copy = listed->copy();
    EXPECT_NE(copy->key(), work->key());
    EXPECT_EQ(copy->name(), QStringLiteral("Work"));
    EXPECT_EQ(copy->image(), QStringLiteral("icon_briefcase.png"));
    // The copy already holds both entries before it is saved, although the category it came from
    // had none loaded.
    ASSERT_EQ(copy->entries().size(), 2);
    copy->save();

    const DMCategoryPtr stored = DMCategory::categoryWithKey(copy->key());
    ASSERT_TRUE(stored);
    stored->loadAssociations();
    ASSERT_EQ(stored->entries().size(), 2);
    EXPECT_EQ(stored->entries().at(0)->name(), QStringLiteral("Mail"));
    EXPECT_EQ(stored->entries().at(1)->name(), QStringLiteral("Wiki"));
    EXPECT_NE(stored->entries().at(0)->key(), mail->key());
    EXPECT_EQ(storedFields(stored->entries().at(0)->key()), storedFields(mail->key()));
    stored->entries().at(0)->loadAssociations();
    EXPECT_EQ(stored->entries().at(0)->attachments().size(), 1);

    // The original category still holds its own two.
    work->loadAssociations();
    EXPECT_EQ(work->entries().size(), 2);
    // Two entries from the fixture and two copies; saving the category copy stored its entries
    // with it.
    EXPECT_EQ(DMEntry::count(), 4);
}

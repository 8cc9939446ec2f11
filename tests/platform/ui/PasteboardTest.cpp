/*
 * Checks two pasteboards: the one wrapping the system clipboard, and named stores of typed records
 * kept apart from it. The clipboard tests write through one side, the wrapper or QClipboard, and
 * read through the other, so both have to agree on text, secret hint and change count. General and
 * named pasteboards are shared objects that outlive a test, so expectations are relative to a
 * count taken first or follow a fresh write.
 */
#include "platform/ui/Pasteboard.h"
#include "platform/ui/RecordPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

using rr::Pasteboard;
using rr::RecordPasteboard;

TEST(Pasteboard, SecretsCarryThePasswordManagerHint)
{
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.setString(QStringLiteral("hunter2"), Pasteboard::Content::Secret);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(pasteboard.holdsSecret());

    // Writing plain text has to replace the whole clipboard content. If the hint format survived
    // from the secret above, an ordinary user name would still be treated as a secret.
    pasteboard.setString(QStringLiteral("a user name"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("a user name"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(Pasteboard::SecretHintType));
    EXPECT_FALSE(pasteboard.holdsSecret());
}

TEST(Pasteboard, ChangeCountFollowsEveryChangeIncludingOthers)
{
    Pasteboard& pasteboard = Pasteboard::general();
    // The pasteboard is shared with the other tests, so the count may start at any value and only
    // the steps from here are checked: own write +1, foreign write +2, clear +3.
    const int start = pasteboard.changeCount();
    pasteboard.setString(QStringLiteral("one"));
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("someone else's"));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    pasteboard.clearContents();
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_TRUE(pasteboard.string().isEmpty());
}

TEST(Pasteboard, ClearIfStillHoldsLeavesWhatTheUserCopiedSince)
{
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.setString(QStringLiteral("s3cret"), Pasteboard::Content::Secret);
    EXPECT_TRUE(pasteboard.clearIfStillHolds(QStringLiteral("s3cret")));
    EXPECT_TRUE(pasteboard.string().isEmpty());

    pasteboard.setString(QStringLiteral("s3cret"), Pasteboard::Content::Secret);
    // Writing straight to QClipboard stands in for a copy made elsewhere. The clear compares the
    // current text with the given one, finds "copied later" instead of "s3cret", returns false and
    // leaves the text alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied later"));
    EXPECT_FALSE(pasteboard.clearIfStillHolds(QStringLiteral("s3cret")));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copied later"));
}

TEST(RecordPasteboard, HoldsTypedRecordsByNameAndNeverTheClipboard)
{
    struct Entry {
        QString key;
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    RecordPasteboard& records = RecordPasteboard::named(QStringLiteral("test.records"));
    EXPECT_EQ(&records, &RecordPasteboard::named(QStringLiteral("test.records")));
    EXPECT_NE(&records, &RecordPasteboard::named(QStringLiteral("test.other")));

    // The same record name is used below for an Entry held by value and for one held by shared
    // pointer, so that name and C++ type can be told apart when reading.
    auto shared = std::make_shared<Entry>(Entry{QStringLiteral("k2")});
    records.writeObjects({{QStringLiteral("DMEntry"), Entry{QStringLiteral("k1")}},
                          {QStringLiteral("DMCategory"), QStringLiteral("Work")},
                          {QStringLiteral("DMEntry"), shared}});
    EXPECT_TRUE(records.canReadObjects({QStringLiteral("DMCategory")}));
    EXPECT_FALSE(records.canReadObjects({QStringLiteral("DMField")}));
    EXPECT_FALSE(
        RecordPasteboard::named(QStringLiteral("test.other")).canReadObjects({QStringLiteral("DMEntry")}));
    // The untyped read goes by name alone: two DMEntry records plus one DMCategory make 3.
    EXPECT_EQ(records.readObjects({QStringLiteral("DMEntry"), QStringLiteral("DMCategory")}).size(), 3);

    // The typed read filters twice, by name and then by payload type. Of the two DMEntry records
    // only the one stored by value is an Entry; the shared pointer is skipped, not dereferenced.
    const QList<Entry> entries = records.readObjects<Entry>(QStringLiteral("DMEntry"));
    ASSERT_EQ(entries.size(), 1) << "only the payloads of the asked type";
    EXPECT_EQ(entries[0].key, QStringLiteral("k1"));
    // Compares pointers, so the record must hand back the very object that was written and not a
    // copy of it.
    EXPECT_EQ(records.readObjects<std::shared_ptr<Entry>>(QStringLiteral("DMEntry")).value(0), shared);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));

    const int count = records.changeCount();
    records.clear();
    EXPECT_EQ(records.changeCount(), count + 1);
    EXPECT_FALSE(records.canReadObjects({QStringLiteral("DMEntry"), QStringLiteral("DMCategory")}));
    shared.reset();
}

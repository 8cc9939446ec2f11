// What a folder shared with other devices, file-sync services and backups can do to a sync, and
// what a vault keeps of old values.
#include "tests/sync/SyncFixture.h"

#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "platform/foundation/AtomicFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace rr;
using namespace rr::test;

namespace {

QString shards(const QString& folder)
{
    return folder + QStringLiteral("/Rurureru/shards");
}

QString metaPath(const QString& folder)
{
    return shards(folder) + QStringLiteral("/rurureru-metadata.db");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVSyncMetadata readMetadata(const SecureBytes& key, const QString& folder)
{
    const QByteArray sealed = readAll(metaPath(folder));
    const QByteArray generation = QVSyncSeal::sealedGeneration(sealed).value_or(QByteArray());
    const std::optional<QByteArray> plain = QVSyncSeal::unseal(
        key, QVSyncSeal::FileKind::Metadata, generation, QStringLiteral("rurureru-metadata.db"), sealed);
    return plain ? QVSyncMetadata::decode(*plain).value_or(QVSyncMetadata()) : QVSyncMetadata();
}

// Adds plain change set bytes to the folder under the next number, sealed and listed as a
// device of the vault would.
QString addChangeset(const SecureBytes& key, const QString& folder, const QByteArray& plain)
{
    QVSyncMetadata metadata = readMetadata(key, folder);
    const qint64 csn = metadata.maxCSN() + 1;
    const QString name = changesetFileName(csn);
    const QByteArray sealed =
        QVSyncSeal::seal(key, QVSyncSeal::FileKind::Changeset, metadata.generation, name, plain);
    EXPECT_TRUE(AtomicFile::write(shards(folder) + QLatin1Char('/') + name, sealed));
    metadata.changesets.append({csn, name, QStringLiteral("OTHER DEVICE"), sealed.size(), {}});
    EXPECT_TRUE(AtomicFile::write(
        metaPath(folder), QVSyncSeal::seal(key, QVSyncSeal::FileKind::Metadata, metadata.generation,
                                           QStringLiteral("rurureru-metadata.db"), metadata.encode())));
    return name;
}

class SyncFaultsTest : public ::testing::Test {
  protected:
    SecureBytes key = SecureBytes::random(32);
    QTemporaryDir folderDir;
    QString folder = folderDir.path();
};

// A column value is one of the kinds a row holds: a deeply nested value is refused, not followed
// down until the stack ends, and every later sync refuses it the same way.
TEST_F(SyncFaultsTest, AChangeSetWithANestedColumnValueIsRefusedWithoutCrashing)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("first"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());

    QByteArray plain;
    {
        QDataStream out(&plain, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(1) << quint32(1) << QStringLiteral("entries") << QStringLiteral("X") << qint64(1)
            << QStringLiteral("D") << false << quint32(1) << QStringLiteral("name");
        for (int depth = 0; depth < 200000; ++depth)
            out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        out << quint32(QMetaType::UnknownType) << qint8(1);
    }
    EXPECT_FALSE(decodeSyncChanges(plain).has_value());
    addChangeset(key, folder, plain);
    for (int run = 0; run < 2; ++run) {
        const Error error = syncThroughFolder(b, folder);
        EXPECT_EQ(error.code(), QVSessionSyncManager::ErrorDownload);
        EXPECT_EQ(b.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = 'first'")),
                  QStringLiteral("0"));
    }

    // The kinds a row holds all come through, nulls and blobs included.
    QVSyncRecord record;
    record.table = QStringLiteral("attachments");
    record.key = QStringLiteral("K");
    record.clock = 42;
    record.device = QStringLiteral("D");
    record.columns = {{QStringLiteral("id"), QStringLiteral("K")},
                      {QStringLiteral("size"), qint64(1) << 40},
                      {QStringLiteral("ratio"), 0.25},
                      {QStringLiteral("data"), QByteArray("\0\1\2", 3)},
                      {QStringLiteral("note"), QVariant()}};
    const std::optional<QVSyncChanges> decoded = decodeSyncChanges(encodeSyncChanges({record}));
    ASSERT_TRUE(decoded && decoded->size() == 1);
    EXPECT_EQ(decoded->first().columns, record.columns);
    EXPECT_EQ(decoded->first().clock, 42);
}

// Files are read no further than the size the sealed metadata lists, and a metadata file no
// further than a cap: a file grown to gigabytes is refused before it is read.
TEST_F(SyncFaultsTest, FilesLargerThanListedOrThanTheCapAreRefusedUnread)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("first"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    const QString changeset = shards(folder) + QStringLiteral("/rurureru-changesets-1.db");
    const QByteArray good = readAll(changeset);
    const QByteArray meta = readAll(metaPath(folder));

    ASSERT_EQ(::truncate(QFile::encodeName(changeset).constData(), 3LL << 30), 0); // sparse
    Error error = syncThroughFolder(b, folder);
    EXPECT_EQ(error.code(), QVSessionSyncManager::ErrorDownload);
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("rurureru-changesets-1.db is larger than the metadata file lists"));
    ASSERT_TRUE(AtomicFile::write(changeset, good));

    QFile grown(metaPath(folder));
    ASSERT_TRUE(grown.open(QIODevice::ReadWrite));
    ASSERT_TRUE(grown.resize(3LL << 30));
    grown.close();
    error = syncThroughFolder(b, folder);
    EXPECT_EQ(error.code(), QVSessionSyncManager::ErrorDownload);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("rurureru-metadata.db is larger than expected"));

    ASSERT_TRUE(AtomicFile::write(metaPath(folder), meta));
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());
}

} // namespace

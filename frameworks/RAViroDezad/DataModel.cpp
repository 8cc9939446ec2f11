/*
 * Carries a vault record through its life: making its key, tracking unsaved changes, and saving,
 * loading and deleting it on the database manager's queue. Setters change memory and mark the
 * record dirty; save runs the subclass's writeChanges in a transaction, then clears the new and
 * dirty flags and announces the write. updateAttribute skips the dirty flag and writes one column
 * at once. DataModel adds observers, who hear of dirty transitions through dirtyDidChange. The
 * manager is looked up at each use, so setManager also redirects records that already exist.
 */
#include "frameworks/RAViroDezad/DataModel.h"

#include <sodium.h>

#include <array>

#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace rr {

namespace {
// Null means the shared manager. The pointer is not owned, so the manager set here must live until
// another value replaces it.
std::atomic<VeilDBManager*> overrideManager{nullptr};
const QString kTimestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

namespace {

constexpr int kKeyLength = 36;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Values of the upper-case hex digits; -1 for every other character (lower case too: such a
// key keeps its text as it is).
constexpr std::array<signed char, 128> kHexValues = [] {
    std::array<signed char, 128> values{};
    // The mark is -1 because 0 is already the value of the digit 0.
    values.fill(-1);
    for (int digit = 0; digit < 16; ++digit)
        values[static_cast<unsigned char>(kHexDigits[digit])] = static_cast<signed char>(digit);
    return values;
}();

int hexValue(char16_t c)
{
    return c < kHexValues.size() ? kHexValues[c] : -1;
}

char16_t unitAt(QByteArrayView text, int at)
{
    // Bytes of a multi-byte UTF-8 character come out as 128 or more, which hexValue answers with
    // -1.
    return static_cast<unsigned char>(text[at]);
}

char16_t unitAt(QStringView text, int at)
{
    return text[at].unicode();
}

// The 16 bytes of a key in the form newKey() writes, or false for any other text.
template <typename Text> bool parseKey(Text text, std::array<unsigned char, 16>& bytes)
{
    // Checked first: the lookups below index up to position 35.
    if (text.size() != kKeyLength)
        return false;
    for (int at : {8, 13, 18, 23})
        if (unitAt(text, at) != u'-')
            return false;
    // Where each byte's two digits start.
    static constexpr std::array<int, 16> kDigitsAt = {0,  2,  4,  6,  9,  11, 14, 16,
                                                      19, 21, 24, 26, 28, 30, 32, 34};
    int invalid = 0;
    // The loop runs on after a bad character, so bytes means something only when the answer is
    // true. For the digits 4A, high is 4 and low is 10, giving 4 * 16 + 10 = 74.
    for (int i = 0; i < 16; ++i) {
        const int high = hexValue(unitAt(text, kDigitsAt[i]));
        const int low = hexValue(unitAt(text, kDigitsAt[i] + 1));
        invalid |= high | low; // -1 for any character that is not a digit
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return invalid >= 0;
}

QString keyText(const unsigned char* bytes)
{
    // Left uninitialized, so the loop must write all 36 characters: 32 digits and 4 hyphens. The
    // result is the text parseKey reads back to the same bytes.
    QString key(kKeyLength, Qt::Uninitialized);
    QChar* out = key.data();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(kHexDigits[bytes[i] >> 4]);
        *out++ = QLatin1Char(kHexDigits[bytes[i] & 0x0F]);
    }
    return key;
}

// A version-4 UUID from libsodium's generator, drawn for many keys at once: one system call
// per key is slow when thousands of records are made at once.
void drawKey(std::array<unsigned char, 16>& key)
{
    constexpr int kKeysPerDraw = 64;
    // One pool per thread, so drawing needs no lock.
    thread_local std::array<unsigned char, 16 * kKeysPerDraw> pool;
    // Starts as used up, which makes a thread's first call fill the pool.
    thread_local int used = kKeysPerDraw;
    if (used == kKeysPerDraw) {
        randombytes_buf(pool.data(), pool.size());
        used = 0;
    }
    unsigned char* bytes = pool.data() + 16 * used++;
    // The high half of byte 6 becomes the version, 4 (0xB7 turns into 0x47). Below, the top two
    // bits of byte 8 become binary 10 (0x12 turns into 0x92).
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::copy(bytes, bytes + 16, key.begin());
    // Wiped after the copy, so a key handed out does not linger in the pool.
    sodium_memzero(bytes, 16);
}

} // namespace

DataRecord::DataRecord(const QString& key) : m_newRecord(key.isEmpty())
{
    // A new record's key is asked for at once (its saves, the lists that show it).
    if (key.isEmpty())
        m_key = newKey();
    else if (!holdCompactKey(QStringView(key)))
        m_key = key;
}

// The record counts as stored whatever the key holds, since m_newRecord keeps its default of
// false. The bytes are parsed or copied here, so the view need not outlive the constructor.
DataRecord::DataRecord(StoredKey key)
{
    if (!holdCompactKey(key.utf8))
        m_key = QString::fromUtf8(key.utf8);
}

bool DataRecord::holdCompactKey(QByteArrayView utf8)
{
    m_compactKey = parseKey(utf8, m_keyBytes);
    return m_compactKey;
}

bool DataRecord::holdCompactKey(QStringView text)
{
    m_compactKey = parseKey(text, m_keyBytes);
    return m_compactKey;
}

const QString& DataRecord::key() const
{
    if (!m_compactKey)
        return m_key;
    // A loaded record may be read on the database queue while another thread holds it: the
    // text is written once, under a lock, and never changes afterwards.
    static std::mutex writing;
    std::lock_guard lock(writing);
    // Null stands for "not written out yet"; keyText never returns a null string.
    if (m_key.isNull())
        m_key = keyText(m_keyBytes.data());
    return m_key;
}

DataRecord::~DataRecord() = default;

DataModel::DataModel(const QString& key) : DataRecord(key) {}

DataModel::~DataModel()
{
    // An observer removing itself here is no longer in the copy's way.
    const Observers registered = m_observers;
    // The subclass part is already gone at this point, so observers can rely only on what
    // DataModel and DataRecord hold.
    m_observers.clear();
    for (DataModelObserver* observer : registered)
        observer->recordWillBeDestroyed(*this);
}

void DataModel::addObserver(DataModelObserver* observer)
{
    if (observer)
        m_observers.append(observer);
}

void DataModel::removeObserver(DataModelObserver* observer)
{
    const auto found = std::find(m_observers.begin(), m_observers.end(), observer);
    if (found != m_observers.end())
        m_observers.erase(found);
}

bool DataModel::changedOffTheMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no main thread to compare with, and observers are told
    // directly on the calling thread.
    return app && QThread::currentThread() != app->thread();
}

void DataModel::tellOnTheMainThread(std::function<void()> tell)
{
    Dispatch::main(std::move(tell));
}

void DataModel::dirtyDidChange(bool dirty)
{
    // The lambda holds dirty by value because it may run later on the main thread. In that case
    // tellObservers answers true at once, and the signal is emitted here before the observers
    // hear.
    if (tellObservers(
            [this, dirty](DataModelObserver& observer) { observer.recordDidChangeDirty(*this, dirty); }))
        emit dirtyChanged(dirty);
}

void DataRecord::setKey(const QString& key)
{
    // From here on key() returns the text and ignores the old bytes, even for a UUID in the usual
    // form. The record is not marked dirty.
    m_compactKey = false;
    m_key = key;
}

void DataRecord::setNewRecord(bool newRecord)
{
    m_newRecord = newRecord;
}

void DataRecord::setCreated_at(const QString& timestamp)
{
    if (m_createdAt != timestamp) {
        m_createdAt = timestamp;
        markChanged();
    }
}

void DataRecord::setUpdated_at(const QString& timestamp)
{
    if (m_updatedAt != timestamp) {
        m_updatedAt = timestamp;
        markChanged();
    }
}

void DataRecord::assignTimestamps(const QString& createdAt, const QString& updatedAt)
{
    m_createdAt = createdAt;
    m_updatedAt = updatedAt;
}

void DataRecord::stampUpdate()
{
    // Assigned directly, because setUpdated_at would mark the record dirty.
    m_updatedAt = timestampNow();
}

void DataRecord::stampCreation()
{
    // Stamps already set are kept. With neither set, both get the same text.
    if (m_createdAt.isEmpty())
        m_createdAt = timestampNow();
    if (m_updatedAt.isEmpty())
        m_updatedAt = m_createdAt;
}

void DataRecord::setDirty(bool dirty)
{
    // Only a real transition goes further: ten edits between two saves tell observers once.
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    if (m_notifyObservers)
        dirtyDidChange(dirty);
}

void DataRecord::save()
{
    VeilDBManager& db = manager();
    bool wrote = false;
    // The block must have finished when inQueue returns, as wrote is read afterwards. An exception
    // skips the lines below, so the record stays new and dirty.
    db.inQueue([&] {
        DatabaseTransaction transaction(db);
        wrote = writeChanges();
        transaction.commit();
    });
    didSave();
    // A save that wrote nothing still clears the flags but sends no notification.
    if (wrote)
        postModified();
}

void DataRecord::didSave()
{
    m_newRecord = false;
    setDirty(false);
}

void DataRecord::destroy()
{
    VeilDBManager& db = manager();
    db.inQueue([&] {
        DatabaseTransaction transaction(db);
        deleteRecord();
        transaction.commit();
    });
    // Counts as new again, so updateAttribute no longer sends an UPDATE for the deleted row.
    m_newRecord = true;
    didDestroy();
    postModified();
}

void DataRecord::deleteRecord()
{
    // A table name cannot be a bound parameter, so it goes into the text; the key is bound.
    manager().execute(QStringLiteral("DELETE FROM %1 WHERE id = ?;").arg(tableName()), {key()});
}

bool DataRecord::exists() const
{
    // Asks the database rather than m_newRecord. EXISTS yields one row, 0 or 1.
    return manager()
        .getScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE id = ?);").arg(tableName()), {key()})
        .toBool();
}

void DataRecord::load()
{
    // When this raises because the record is gone, the associations are not read.
    loadBase();
    loadAssociations();
}

void DataRecord::loadBase()
{
    manager().inQueue([&] { readBase(); });
    m_newRecord = false;
    setDirty(false);
}

void DataRecord::loadAssociations()
{
    manager().inQueue([&] { readAssociations(); });
    m_loadedAssociations = true;
}

void DataRecord::updateAttribute(const QString& attribute, const QVariant& value, bool notify)
{
    QVariant stored = value;
    if (value.metaType().id() == QMetaType::QDateTime)
        stored = timestamp(value.toDateTime());
    const bool wasNotifying = m_notifyObservers;
    // notify can silence this change but cannot switch on a record whose notifications are off.
    m_notifyObservers = notify && wasNotifying;
    bool known = true;
    if (attribute == QLatin1String("updated_at"))
        m_updatedAt = stored.toString();
    else if (attribute == QLatin1String("created_at"))
        m_createdAt = stored.toString();
    else
        known = applyAttribute(attribute, stored);
    // Restored before the throw, so an unknown attribute does not leave the record muted.
    m_notifyObservers = wasNotifying;
    if (!known)
        throw DatabaseException(QStringLiteral("Unknown attribute %1 of %2").arg(attribute, tableName()));
    if (m_newRecord)
        return; // written with the record's first save
    // The column name is one the record knows (checked above), never outside text.
    manager().execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?;").arg(tableName(), attribute),
                      {stored, key()});
    postModified();
}

QString DataRecord::newKey()
{
    std::array<unsigned char, 16> bytes;
    drawKey(bytes);
    return keyText(bytes.data());
}

QString DataRecord::timestampNow()
{
    // Records saved in the same second share one string (an import makes thousands).
    const QDateTime now = Clock::current().now();
    const qint64 second = now.toSecsSinceEpoch();
    thread_local qint64 lastSecond = std::numeric_limits<qint64>::min();
    thread_local QString last;
    // Compared for difference, not order, so a clock set back also gets fresh text.
    if (second != lastSecond || last.isEmpty()) {
        last = timestamp(now);
        lastSecond = second;
    }
    return last;
}

QString DataRecord::timestamp(const QDateTime& date)
{
    // "yyyy-MM-dd HH:mm:ss" in UTC, without the locale-aware formatter.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // Zero padding gives a fixed width, such as 2024-03-05 07:08:09, so for four-digit years the
    // order of the texts is the order of the times.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

QDateTime DataRecord::dateFromTimestamp(const QString& text)
{
    if (text.isEmpty())
        return {};
    QDateTime date = QDateTime::fromString(text, kTimestampFormat);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    // Relabels the time without shifting it: 07:08:09 in the records' own format is first taken as
    // local time and becomes 07:08:09 UTC. Unreadable text gives an invalid date.
    date.setTimeSpec(Qt::UTC);
    return date;
}

bool DataRecord::readFirstRow(const QString& sql, const QVariantList& params,
                              const std::function<void(const SQLCursor&)>& read)
{
    bool found = false;
    manager().forEachCursor(sql, params, [&](const SQLCursor& row) {
        // Later rows are still visited, but read is not called for them.
        if (!found)
            read(row);
        found = true;
    });
    return found;
}

VeilDBManager& DataRecord::manager()
{
    // Loaded once, since a second load could find the override removed in between.
    VeilDBManager* chosen = overrideManager.load();
    return chosen ? *chosen : VeilDBManager::sharedManager();
}

void DataRecord::setManager(VeilDBManager* manager)
{
    overrideManager.store(manager);
}

void DataRecord::postModified()
{
    // Dropped before the post, so an observer that counts labels in reply does not get counts from
    // before this write.
    DMType::forgetUsageScan();
    NotificationCenter::defaultCenter().post(DataModelModifiedNotificationName, notificationObject(),
                                             {{DataModelEndSessionKey, m_endSessionWhenSaving}});
}

} // namespace rr

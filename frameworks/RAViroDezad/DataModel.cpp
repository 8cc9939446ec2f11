#include "frameworks/RAViroDezad/DataModel.h"

#include <sodium.h>

#include <array>

#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QUuid>

#include <atomic>

namespace rr {

namespace {
std::atomic<VeilDBManager*> overrideManager{nullptr};
const QString kTimestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

DataModel::DataModel(const QString& key) : m_key(key.isEmpty() ? newKey() : key), m_newRecord(key.isEmpty())
{
}

DataModel::~DataModel() = default;

void DataModel::setKey(const QString& key)
{
    m_key = key;
}

void DataModel::setNewRecord(bool newRecord)
{
    m_newRecord = newRecord;
}

void DataModel::setCreated_at(const QString& timestamp)
{
    if (m_createdAt != timestamp) {
        m_createdAt = timestamp;
        markChanged();
    }
}

void DataModel::setUpdated_at(const QString& timestamp)
{
    if (m_updatedAt != timestamp) {
        m_updatedAt = timestamp;
        markChanged();
    }
}

void DataModel::assignTimestamps(const QString& createdAt, const QString& updatedAt)
{
    m_createdAt = createdAt;
    m_updatedAt = updatedAt;
}

void DataModel::stampUpdate()
{
    m_updatedAt = timestampNow();
}

void DataModel::stampCreation()
{
    if (m_createdAt.isEmpty())
        m_createdAt = timestampNow();
    if (m_updatedAt.isEmpty())
        m_updatedAt = m_createdAt;
}

void DataModel::setDirty(bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    if (m_notifyObservers)
        emit dirtyChanged(dirty);
}

void DataModel::save()
{
    VeilDBManager& db = manager();
    bool wrote = false;
    db.inQueue([&] {
        DatabaseTransaction transaction(db);
        wrote = writeChanges();
        transaction.commit();
    });
    didSave();
    if (wrote)
        postModified();
}

void DataModel::didSave()
{
    m_newRecord = false;
    setDirty(false);
}

void DataModel::destroy()
{
    VeilDBManager& db = manager();
    db.inQueue([&] {
        DatabaseTransaction transaction(db);
        deleteRecord();
        transaction.commit();
    });
    m_newRecord = true;
    didDestroy();
    postModified();
}

void DataModel::deleteRecord()
{
    manager().execute(QStringLiteral("DELETE FROM %1 WHERE id = ?;").arg(tableName()), {m_key});
}

bool DataModel::exists() const
{
    return manager()
        .getScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE id = ?);").arg(tableName()), {m_key})
        .toBool();
}

void DataModel::load()
{
    loadBase();
    loadAssociations();
}

void DataModel::loadBase()
{
    manager().inQueue([&] { readBase(); });
    m_newRecord = false;
    setDirty(false);
}

void DataModel::loadAssociations()
{
    manager().inQueue([&] { readAssociations(); });
    m_loadedAssociations = true;
}

void DataModel::updateAttribute(const QString& attribute, const QVariant& value, bool notify)
{
    QVariant stored = value;
    if (value.metaType().id() == QMetaType::QDateTime)
        stored = timestamp(value.toDateTime());
    const bool wasNotifying = m_notifyObservers;
    m_notifyObservers = notify && wasNotifying;
    bool known = true;
    if (attribute == QLatin1String("updated_at"))
        m_updatedAt = stored.toString();
    else if (attribute == QLatin1String("created_at"))
        m_createdAt = stored.toString();
    else
        known = applyAttribute(attribute, stored);
    m_notifyObservers = wasNotifying;
    if (!known)
        throw DatabaseException(QStringLiteral("Unknown attribute %1 of %2").arg(attribute, tableName()));
    if (m_newRecord)
        return; // written with the record's first save
    // The column name is one the record knows (checked above), never outside text.
    manager().execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?;").arg(tableName(), attribute),
                      {stored, m_key});
    postModified();
}

QString DataModel::newKey()
{
    // A version-4 UUID from libsodium's generator (Qt's asks the CPU for every one, which is slow
    // when thousands of records are made at once).
    std::array<unsigned char, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return QUuid::fromRfc4122(raw).toString(QUuid::WithoutBraces).toUpper();
}

QString DataModel::timestampNow()
{
    return timestamp(Clock::current().now());
}

QString DataModel::timestamp(const QDateTime& date)
{
    // "yyyy-MM-dd HH:mm:ss" in UTC, without the locale-aware formatter.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

QDateTime DataModel::dateFromTimestamp(const QString& text)
{
    if (text.isEmpty())
        return {};
    QDateTime date = QDateTime::fromString(text, kTimestampFormat);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    date.setTimeSpec(Qt::UTC);
    return date;
}

bool DataModel::readFirstRow(const QString& sql, const QVariantList& params,
                             const std::function<void(const SQLCursor&)>& read)
{
    bool found = false;
    manager().forEachCursor(sql, params, [&](const SQLCursor& row) {
        if (!found)
            read(row);
        found = true;
    });
    return found;
}

VeilDBManager& DataModel::manager()
{
    VeilDBManager* chosen = overrideManager.load();
    return chosen ? *chosen : VeilDBManager::sharedManager();
}

void DataModel::setManager(VeilDBManager* manager)
{
    overrideManager.store(manager);
}

void DataModel::postModified()
{
    DMType::forgetUsageScan();
    NotificationCenter::defaultCenter().post(DataModelModifiedNotificationName, this,
                                             {{DataModelEndSessionKey, m_endSessionWhenSaving}});
}

} // namespace rr

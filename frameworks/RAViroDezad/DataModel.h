#pragma once

#include "frameworks/RAViroDezad/DataModelObserver.h"
#include "frameworks/RAViroDezad/SQLRow.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <array>
#include <functional>

namespace rr {

class VeilDBManager;

// A record of the vault that saves itself. Records are used by one thread at a time (the
// interface's records by the main thread); their SQL runs on the database manager's queue.
//
// Observing: the dirty state changes when a change makes the record differ from what is
// stored and again when a save brings them together; whoever edits a record may save it in
// reply. Records with notifyObservers off tell no one of their changes.
//
// DataRecord is the record without signals, for records loaded by the ten thousand (fields);
// DataModel adds the QObject and its dirtyChanged signal.
class DataRecord {
  public:
    virtual ~DataRecord();
    DataRecord(const DataRecord&) = delete;
    DataRecord& operator=(const DataRecord&) = delete;

    // The record's key. A stored key in the usual form (an upper-case UUID) is held as its 16
    // bytes and written out on first use: most loaded fields are never asked for theirs.
    const QString& key() const;
    void setKey(const QString& key);
    // Not yet stored: the first save inserts it.
    bool isNewRecord() const { return m_newRecord; }
    void setNewRecord(bool newRecord);

    bool isDirty() const { return m_dirty; }
    bool hasModelObjectChanged() const { return m_dirty; }
    bool notifyObservers() const { return m_notifyObservers; }
    void setNotifyObservers(bool notify) { m_notifyObservers = notify; }
    // Whether a save tells the sync session to end its session (hand the change to sync).
    // Bulk work switches it off around its saves and ends the session once.
    bool endSessionWhenSaving() const { return m_endSessionWhenSaving; }
    void setEndSessionWhenSaving(bool endSession) { m_endSessionWhenSaving = endSession; }

    const QString& created_at() const { return m_createdAt; }
    void setCreated_at(const QString& timestamp);
    const QString& updated_at() const { return m_updatedAt; }
    void setUpdated_at(const QString& timestamp);
    QDateTime createdDate() const { return dateFromTimestamp(m_createdAt); }
    QDateTime updatedDate() const { return dateFromTimestamp(m_updatedAt); }

    // Writes the record (and what it holds, see each class) in one transaction on the
    // manager's queue. Raises DatabaseException; the record then stays dirty.
    void save();
    // Removes the record and everything that belongs to it.
    void destroy();
    // Whether the record is stored in the vault.
    bool exists() const;
    // loadBase and loadAssociations.
    void load();
    // Reads the record's own values again. Raises when the record is gone.
    void loadBase();
    // Reads what the record holds (an entry's fields and attachments, a category's entries).
    void loadAssociations();
    bool loadedAssociations() const { return m_loadedAssociations; }

    // Writes one attribute at once, without a full save (an update stamp, a flag).
    void updateAttribute(const QString& attribute, const QVariant& value, bool notify = true);

    static QString newKey();
    // The records' time stamp: UTC "YYYY-MM-DD HH:MM:SS" from the injectable clock.
    static QString timestampNow();
    static QString timestamp(const QDateTime& date);
    static QDateTime dateFromTimestamp(const QString& timestamp);

    // Calls read with the first row of sql when there is one; answers whether there was.
    static bool readFirstRow(const QString& sql, const QVariantList& params,
                             const std::function<void(const SQLCursor&)>& read);

    // The manager records use: the shared one unless another is set (tests, the extension).
    static VeilDBManager& manager();
    static void setManager(VeilDBManager* manager);

  protected:
    // A key of an existing record, or empty for a new record with a fresh key.
    explicit DataRecord(const QString& key = {});
    // An existing record whose key is read from the vault as UTF-8 (large loads).
    struct StoredKey {
        QByteArrayView utf8;
    };
    explicit DataRecord(StoredKey key);

    void setDirty(bool dirty);
    // Called when the dirty state changed and observers are to hear of it.
    virtual void dirtyDidChange(bool dirty) { (void)dirty; }
    // What change notifications name as their sender.
    virtual const void* notificationObject() const { return this; }
    void markChanged() { setDirty(true); }
    // Stores value and marks the record changed; false when the member held that value already.
    template <typename T, typename V> bool changeAttribute(T& member, const V& value)
    {
        if (member == value)
            return false;
        member = value;
        markChanged();
        return true;
    }
    bool emitting() const { return m_notifyObservers; }
    void setLoadedAssociations(bool loaded) { m_loadedAssociations = loaded; }

    // Inside the queue and a transaction. Answers whether anything was written.
    virtual bool writeChanges() = 0;
    // After the transaction committed: changes are now stored.
    virtual void didSave();
    virtual void deleteRecord();
    // After destroy() committed, on the caller's thread.
    virtual void didDestroy() {}
    virtual void readBase() = 0;
    virtual void readAssociations() {}
    virtual QString tableName() const = 0;
    // The in-memory side of updateAttribute: sets the member and emits its own change signal,
    // leaving the record's dirty state alone. Answers false for an unknown attribute.
    virtual bool applyAttribute(const QString& attribute, const QVariant& value) = 0;
    // Time stamps as read from the vault, or as a save sets them: no change signal.
    void assignTimestamps(const QString& createdAt, const QString& updatedAt);
    void stampCreation();
    void stampUpdate();
    void postModified();
    // For records that write the records they hold inside their own save.
    static bool writeHeldRecord(DataRecord& record) { return record.writeChanges(); }
    static void finishHeldRecord(DataRecord& record) { record.didSave(); }
    static void readHeldRecord(DataRecord& record) { record.readBase(); }

  private:
    // Holds the key's bytes when it is a UUID in the usual form; answers whether it was.
    bool holdCompactKey(QByteArrayView utf8);
    bool holdCompactKey(QStringView text);

    // The key's text: the key itself when it is not compact, else made on first use.
    mutable QString m_key;
    QString m_createdAt;
    QString m_updatedAt;
    std::array<unsigned char, 16> m_keyBytes{};
    bool m_compactKey = false;
    bool m_newRecord = false;
    bool m_dirty = false;
    bool m_notifyObservers = true;
    bool m_endSessionWhenSaving = true;
    bool m_loadedAssociations = false;
};

class DataModel : public QObject, public DataRecord {
    Q_OBJECT

  public:
    ~DataModel() override;

    // An observer added twice is told twice, until removed twice; nullptr is ignored.
    void addObserver(DataModelObserver* observer);
    // Removes one registration; an observer not registered is ignored.
    void removeObserver(DataModelObserver* observer);

  signals:
    void dirtyChanged(bool dirty);

  protected:
    explicit DataModel(const QString& key = {});
    void dirtyDidChange(bool dirty) override;
    // The record as a QObject, as observers and earlier notifications know it.
    const void* notificationObject() const override { return static_cast<const QObject*>(this); }
    // Calls tell for every observer, also when one removes itself or another on the way.
    // Answers whether the record is still there: an observer may have let go of its last
    // reference (a list dropping the record it was told of), and then nothing else is told.
    // Observers belong to the interface: a change made on another thread reaches them later on the
    // main thread, as a queued signal would (tell must then hold no references to the caller's stack).
    template <typename Tell> bool tellObservers(Tell tell)
    {
        if (m_observers.isEmpty())
            return true;
        if (changedOffTheMainThread()) {
            tellOnTheMainThread([alive = QPointer<DataModel>(this), tell] {
                if (alive)
                    alive->tellObservers(tell);
            });
            return true;
        }
        const QPointer<DataModel> alive(this);
        const Observers registered = m_observers;
        for (DataModelObserver* observer : registered) {
            if (!alive)
                return false;
            if (m_observers.contains(observer))
                tell(*observer);
        }
        return !alive.isNull();
    }

  private:
    static bool changedOffTheMainThread();
    static void tellOnTheMainThread(std::function<void()> tell);
    // Nearly every observed record has a single observer: no allocation for it.
    using Observers = QVarLengthArray<DataModelObserver*, 1>;
    Observers m_observers;
};

} // namespace rr

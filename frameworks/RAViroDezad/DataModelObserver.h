#pragma once

namespace rr {

class DataModel;
class DMCategory;
class DMEntry;

// Told of a record's changes, as its change signals are, but registered with a pointer instead of
// a connection per signal: a list observes thousands of records at once. Called synchronously on
// the record's thread, before the record's signals; only while the record notifies observers.
class DataModelObserver {
  public:
    virtual ~DataModelObserver() = default;
    virtual void recordDidChangeDirty(DataModel& record, bool dirty) { (void)record, (void)dirty; }
    virtual void entryDidChangeName(DMEntry& entry) { (void)entry; }
    virtual void entryDidChangeFavorite(DMEntry& entry, bool favorite) { (void)entry, (void)favorite; }
    virtual void entryDidChangeAttachments(DMEntry& entry) { (void)entry; }
    virtual void categoryDidChangeName(DMCategory& category) { (void)category; }
    // From the record's destructor: only its address is left to use. It tells no one from then on.
    virtual void recordWillBeDestroyed(DataModel& record) = 0;
};

} // namespace rr

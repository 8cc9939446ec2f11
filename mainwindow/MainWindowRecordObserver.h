#pragma once

#include "frameworks/RAViroDezad/DataModelObserver.h"

#include <QHash>

namespace rr {

class DataModel;
class DMCategory;
class DMEntry;

// The changes of the records the main window's lists hold, passed on to the window. A record
// held in several places of the lists is observed once, and no longer once its last place goes.
class MainWindowRecordObserver : private DataModelObserver {
  public:
    // What the window does when an observed record changes.
    class Host {
      public:
        virtual ~Host() = default;
        virtual void recordDidChangeDirty(DataModel* record, bool dirty) = 0;
        virtual void entryDidChangeFavorite(DMEntry* entry, bool favorite) = 0;
        virtual void entryDidChangeName(DMEntry* entry) = 0;
        virtual void entryDidChangeAttachments(DMEntry* entry) = 0;
        virtual void categoryDidChangeName(DMCategory* category) = 0;
    };

    explicit MainWindowRecordObserver(Host& host) : m_host(host) {}
    ~MainWindowRecordObserver() override;
    MainWindowRecordObserver(const MainWindowRecordObserver&) = delete;
    MainWindowRecordObserver& operator=(const MainWindowRecordObserver&) = delete;

    // One more place of the lists holds the record; nullptr is ignored.
    void observe(DataModel* record);
    // One place fewer; a record not observed is ignored.
    void ignore(DataModel* record);
    // Room for that many more records, before a list is filled.
    void reserve(qsizetype more) { m_counts.reserve(m_counts.size() + more); }
    bool isObserving(DataModel* record) const { return m_counts.contains(record); }

  private:
    // DataModelObserver: registered only while a place holds the record.
    void recordDidChangeDirty(DataModel& record, bool dirty) override;
    void entryDidChangeName(DMEntry& entry) override;
    void entryDidChangeFavorite(DMEntry& entry, bool favorite) override;
    void entryDidChangeAttachments(DMEntry& entry) override;
    void categoryDidChangeName(DMCategory& category) override;
    void recordWillBeDestroyed(DataModel& record) override;

    Host& m_host;
    // How many places of the lists hold each observed record; a destroyed record leaves it.
    QHash<DataModel*, int> m_counts;
};

} // namespace rr

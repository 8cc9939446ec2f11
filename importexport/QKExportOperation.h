#pragma once

#include "importexport/ExportOperationDelegate.h"
#include "importexport/QVOperation.h"

#include "importexport/WeakDelegate.h"

#include <QList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

namespace rr {

class DMEntry;

// The base of every export of vault contents: what to export (the whole vault, the favourites or
// the selected entries, given as records) and where; reporting through the delegate.
class QKExportOperation : public QVOperation {
  public:
    enum ExportType : uint64_t { ExportDatabase = 0, ExportFavorites = 1, ExportSelectedEntries = 2 };

    explicit QKExportOperation(QUrl exportURL, QList<std::shared_ptr<DMEntry>> entries = {});

    uint64_t type() const { return m_type; }
    void setType(uint64_t type) { m_type = type; }
    const QUrl& exportURL() const { return m_exportURL; }
    const QList<std::shared_ptr<DMEntry>>& entries() const { return m_entries; }
    // The delegate must also be a QObject; it is held weakly.
    void setDelegate(ExportOperationDelegate* delegate) { m_delegate.set(delegate); }

    QString operationName() const override;
    // Subclasses export; this one only reports that it cannot.
    void main() override;

  protected:
    // Favourites and selections export exactly the records given, the whole vault every record
    // ordered by category and name. Throws when a favourites or selection export has none.
    QList<std::shared_ptr<DMEntry>> recordsToExport() const;
    void clearEntries() { m_entries.clear(); }

    // Runs the export's writing and reports its end: completion (and the statistics action, when
    // one is given) or the failure, under failureName when given, else the exception's own name.
    void writeAndReport(const std::function<void()>& write, const QString& failureName = {},
                        int statisticsAction = 0);

    // Asynchronously on the main thread.
    void reportStarted();
    void reportCompleted();
    void reportFailed(const NamedException& exception);

  private:
    uint64_t m_type = ExportDatabase;
    QUrl m_exportURL;
    QList<std::shared_ptr<DMEntry>> m_entries;
    WeakDelegate<ExportOperationDelegate> m_delegate;
};

} // namespace rr

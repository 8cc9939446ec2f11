#pragma once

#include "importexport/ImportOperationDelegate.h"
#include "importexport/ImportSink.h"
#include "importexport/QVOperation.h"

#include "importexport/WeakDelegate.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace rr {

// The run every import shares: report the start, prepare (a row count, before any transaction),
// read the file into the sink inside one transaction, then commit and report completion, or roll
// back and report the error. An import is all or nothing.
class QVImportOperation : public QVOperation {
  public:
    explicit QVImportOperation(QUrl importURL);

    const QUrl& importURL() const { return m_importURL; }
    // The delegate must also be a QObject; it is held weakly.
    void setDelegate(ImportOperationDelegate* delegate) { m_delegate.set(delegate); }

    // Into the open vault, then the statistics action.
    void main() override;
    // The same run into any sink; true when the import was committed.
    bool run(ImportSink& sink);

    // The statistics action posted after a committed import.
    virtual int statisticsAction() const = 0;

  protected:
    virtual void prepare() {}
    // Reads the whole file into the sink; false on a reader failure, with the error to report
    // (after the rollback) filled in; malformed data throws.
    virtual bool readInto(ImportSink& sink, Error* error) = 0;

    bool hasDelegate() const { return m_delegate.isSet(); }
    void reportProgressMaximum(float maximum);
    void reportIncrement(double steps = 1);
    // An attachment the records keep going without; the delegate hears of all of them once the
    // import has committed.
    void noteLeftOutAttachment(const QString& attachment) { m_leftOutAttachments.append(attachment); }

  private:
    void report(std::function<void(ImportOperationDelegate&)> call) { m_delegate.post(std::move(call)); }
    void rollBack(ImportSink& sink);

    QUrl m_importURL;
    WeakDelegate<ImportOperationDelegate> m_delegate;
    QStringList m_leftOutAttachments;
};

} // namespace rr

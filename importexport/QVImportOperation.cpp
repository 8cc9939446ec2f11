#include "importexport/QVImportOperation.h"

#include "importexport/ImportServiceError.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace rr {

namespace {
struct CollectingNothing : ImportSink {
    void beginImport() override { throw RurureruException(L("No vault is open")); }
    void commitImport() override {}
    void rollbackImport() override {}
    bool isImporting() const override { return false; }
    void ensureCategory(const QString&) override {}
    void ensureLabel(const ImportLabel&) override {}
    void addRecord(const ImportRecord&) override {}
};
} // namespace

QVImportOperation::QVImportOperation(QUrl importURL) : m_importURL(std::move(importURL)) {}

void QVImportOperation::setDelegate(ImportOperationDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    Q_ASSERT(!delegate || m_delegateObject);
}

void QVImportOperation::main()
{
    // The vault writer arrives with the data model; until then there is no vault to import into.
    CollectingNothing none;
    run(none);
}

bool QVImportOperation::run(ImportSink& sink)
{
    report([](ImportOperationDelegate& d) { d.importStarted(); });
    try {
        prepare();
        sink.beginImport();
        if (std::optional<Error> failure = readInto(sink)) {
            sink.rollbackImport();
            report([error = *failure](ImportOperationDelegate& d) { d.importEncounteredError(error); });
            return false;
        }
        sink.commitImport();
        report([](ImportOperationDelegate& d) { d.importCompleted(); });
        return true;
    } catch (const std::exception& exception) {
        rollBack(sink);
        report([error = importErrorForException(exception)](ImportOperationDelegate& d) {
            d.importEncounteredError(error);
        });
    } catch (...) {
        rollBack(sink);
        const Error error(ImportServiceErrorDomain, ImportServiceUnexpectedError,
                          L("An unexpected error occurred during import"), L("Unknown error"));
        report([error](ImportOperationDelegate& d) { d.importEncounteredError(error); });
    }
    return false;
}

void QVImportOperation::rollBack(ImportSink& sink)
{
    try {
        if (sink.isImporting())
            sink.rollbackImport();
    } catch (const std::exception& exception) {
        QVLog(QStringLiteral("Import rollback failed: %1").arg(QString::fromUtf8(exception.what())));
    }
}

void QVImportOperation::reportProgressMaximum(float maximum)
{
    report([maximum](ImportOperationDelegate& d) { d.importProgressShouldUseMaximumValue(maximum); });
}

void QVImportOperation::reportIncrement(double steps)
{
    report([steps](ImportOperationDelegate& d) { d.importIncrementedBy(steps); });
}

void QVImportOperation::report(std::function<void(ImportOperationDelegate&)> call)
{
    if (m_delegateObject.isNull())
        return;
    // The window may close before the call runs: check again on the main thread.
    Dispatch::main([guard = m_delegateObject, delegate = m_delegate, call = std::move(call)] {
        if (guard)
            call(*delegate);
    });
}

} // namespace rr

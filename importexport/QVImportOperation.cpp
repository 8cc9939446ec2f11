/*
 * Runs an import as one transaction and tells the delegate how it went. run() calls the subclass
 * through prepare() and readInto(), and turns both a returned failure and a thrown exception into
 * a rollback plus one error report. Reports go through the weak delegate, and main() adds the
 * statistics action after a successful run.
 */
#include "importexport/QVImportOperation.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "importexport/ImportServiceError.h"
#include "importexport/VaultImportWriter.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace rr {

QVImportOperation::QVImportOperation(QUrl importURL) : m_importURL(std::move(importURL)) {}

void QVImportOperation::main()
{
    VaultImportWriter vault(DataModel::manager());
    // From this worker thread, and only for a committed import.
    if (run(vault) && statisticsAction() > 0)
        QVStatisticsMessenger::postAction(statisticsAction());
}

bool QVImportOperation::run(ImportSink& sink)
{
    report([](ImportOperationDelegate& d) { d.importStarted(); });
    // The same operation may be run again; names from an earlier run must not be reported with
    // this one.
    m_leftOutAttachments.clear();
    try {
        prepare();
        sink.beginImport();
        // A reader failure comes back as a value, not as an exception. The lambdas capture by
        // value, so they do not depend on the locals of run() when they are called.
        if (Error failure; !readInto(sink, &failure)) {
            sink.rollbackImport();
            report([error = failure](ImportOperationDelegate& d) { d.importEncounteredError(error); });
            return false;
        }
        // Left-out attachments and completion are reported after the commit; if the commit throws,
        // the delegate hears of the error instead.
        sink.commitImport();
        if (!m_leftOutAttachments.isEmpty())
            report([leftOut = m_leftOutAttachments](ImportOperationDelegate& d) {
                d.importLeftOutAttachments(leftOut);
            });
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

// prepare() can throw before a transaction exists, hence the isImporting() test. A standard
// exception from the rollback is logged and swallowed, so that the error which caused it still
// gets reported.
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

} // namespace rr

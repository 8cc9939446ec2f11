/*
 * Runs four queries against an open vault and turns each answer into one result. start() puts the
 * work on the manager's queue, where runChecks() calls the check functions one after another;
 * status texts and the final list travel back through Dispatch::main to report() and finish(),
 * which call the delegate. A query that reports an error yields a failed result with a count of 1
 * and the later checks still run, whereas a thrown exception ends the run with a single failed
 * result.
 */
#include "frameworks/CoreRurureru/QVDMIntegrityChecker.h"

#include "frameworks/CoreRurureru/QVDMIntegrityCheckerDelegate.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QPointer>

namespace rr {

namespace {

// SQLite answers integrity_check with the one row "ok" for a sound database and otherwise with one
// row per problem, so three such rows give a count of 3 and a message quoting the first. SQLite
// stops after 100 errors by default, so the real number can be higher.
QVDMIntegrityCheckResult structureCheck(VeilDBManager& manager)
{
    Error error;
    const SQLRows rows = manager.rowsFor(QStringLiteral("PRAGMA integrity_check;"), {}, &error);
    if (!error.isNull())
        return {kQVDMIntegrityCheckIntegrityCheck, false,
                L("The vault's structure could not be checked: %1").arg(error.localizedDescription()), 1};
    QStringList problems;
    for (const SQLRow& row : rows) {
        const QString line = row.value(0).toString();
        if (line != QLatin1String("ok"))
            problems.append(line);
    }
    if (problems.isEmpty())
        return {kQVDMIntegrityCheckIntegrityCheck, true};
    // SQLite's lines name pages and tables, never what they hold.
    return {kQVDMIntegrityCheckIntegrityCheck, false,
            L("The vault's structure is damaged (%1 problems), first: %2")
                .arg(problems.size())
                .arg(problems.first()),
            static_cast<int>(problems.size())};
}

// foreign_key_check gives one row for each broken reference, so an empty answer is the passing
// case here, unlike in pageAuthentication(), where it is a failure.
QVDMIntegrityCheckResult referenceCheck(VeilDBManager& manager)
{
    Error error;
    const SQLRows rows = manager.rowsFor(QStringLiteral("PRAGMA foreign_key_check;"), {}, &error);
    if (!error.isNull())
        return {
            kQVDMIntegrityCheckForeignKeyCheck, false,
            L("The references between records could not be checked: %1").arg(error.localizedDescription()),
            1};
    if (rows.isEmpty())
        return {kQVDMIntegrityCheckForeignKeyCheck, true};
    return {kQVDMIntegrityCheckForeignKeyCheck, false,
            L("%1 records refer to records that no longer exist.").arg(rows.size()),
            static_cast<int>(rows.size())};
}

QVDMIntegrityCheckResult pageAuthentication(VeilDBManager& manager)
{
    // Reading a page authenticates it; dbstat reads every page of every table, index and
    // overflow chain. A page changed by anyone without the key fails as a database error.
    Error error;
    const SQLRows rows = manager.rowsFor(QStringLiteral("SELECT COUNT(*) FROM dbstat;"), {}, &error);
    // COUNT(*) without GROUP BY yields exactly one row, so an empty answer means the read did not
    // complete. The count itself is not used: what matters is that the query got through all
    // pages.
    if (!error.isNull() || rows.isEmpty())
        return {
            kQVDMIntegrityCheckPageAuthentication, false,
            L("Some pages of the vault failed authentication: the file was changed outside Rurureru or is "
              "damaged."),
            1};
    return {kQVDMIntegrityCheckPageAuthentication, true};
}

// The schema lets two fields of one entry hold one position; an entry then shows a field twice
// or in an order nobody chose.
QVDMIntegrityCheckResult fieldPositionCheck(VeilDBManager& manager)
{
    Error error;
    // The inner query gives one row for each entry and position shared by several fields; the
    // outer one counts those rows and the distinct entries among them. An entry with two fields at
    // idx 0 and two at idx 3 gives 2 and 1: problemCount becomes 2, while the message speaks of 1
    // entry.
    const SQLRows rows = manager.rowsFor(
        QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT entry_id) FROM (SELECT entry_id FROM fields "
                       "GROUP BY entry_id, idx HAVING COUNT(*) > 1);"),
        {}, &error);
    if (!error.isNull() || rows.isEmpty())
        return {kQVDMIntegrityCheckFieldPositions, false,
                L("The order of the fields could not be checked: %1").arg(error.localizedDescription()), 1};
    const int positions = rows.first().value(0).toInt();
    if (positions == 0)
        return {kQVDMIntegrityCheckFieldPositions, true};
    return {kQVDMIntegrityCheckFieldPositions, false,
            L("%1 entries have two fields in one position.").arg(rows.first().value(1).toInt()), positions};
}

} // namespace

// status is called without a test, so it must hold a callable. It runs on the calling thread,
// ahead of the check it announces.
QList<QVDMIntegrityCheckResult>
QVDMIntegrityChecker::runChecks(VeilDBManager& manager, const std::function<void(const QString&)>& status)
{
    QList<QVDMIntegrityCheckResult> results;
    status(L("Checking the vault's structure..."));
    results.append(structureCheck(manager));
    status(L("Checking references between records..."));
    results.append(referenceCheck(manager));
    status(L("Checking page authentication..."));
    results.append(pageAuthentication(manager));
    status(L("Checking the order of fields..."));
    results.append(fieldPositionCheck(manager));
    return results;
}

void QVDMIntegrityChecker::start()
{
    // The exchange sets the flag and reads its old value in one step, so a second call leaves the
    // running check alone. The manager is tested first; otherwise a call without one would leave
    // the flag set for good.
    if (!m_manager || m_running.exchange(true))
        return;
    if (m_delegate)
        m_delegate->integrityCheckDidStart(*this);
    // The work uses its own copy of the manager pointer, because self may turn null while the
    // checks run. The manager must outlive the queued work.
    QPointer<QVDMIntegrityChecker> self(this);
    VeilDBManager* manager = m_manager;
    manager->inQueueAsync([self, manager] {
        // The checker may be gone by the time the main thread gets to these.
        const auto status = [self](const QString& text) {
            Dispatch::main([self, text] {
                if (self)
                    self->report(text);
            });
        };
        QList<QVDMIntegrityCheckResult> results;
        try {
            results = runChecks(*manager, status);
        } catch (const RurureruException& exception) {
            // Results of checks that had already completed are lost here, since runChecks() never
            // returned its list.
            results = {{kQVDMIntegrityCheckIntegrityCheck, false, exception.message(), 1}};
        }
        Dispatch::main([self, results] {
            if (self)
                self->finish(results);
        });
    });
}

void QVDMIntegrityChecker::report(const QString& status)
{
    if (m_delegate)
        m_delegate->integrityCheckerUpdatedStatus(*this, status);
}

void QVDMIntegrityChecker::finish(const QList<QVDMIntegrityCheckResult>& results)
{
    // Cleared before the delegate is called, so that it can call start() again from its callback.
    m_running = false;
    int failed = 0;
    for (const QVDMIntegrityCheckResult& result : results)
        failed += result.passed() ? 0 : 1;
    QVLog(QStringLiteral("Integrity check finished: %1 of %2 checks failed").arg(failed).arg(results.size()));
    if (m_delegate)
        m_delegate->integrityCheckerDidFinishFinding(*this, results);
}

} // namespace rr

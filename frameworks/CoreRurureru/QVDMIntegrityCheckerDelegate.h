/*
 * Declares the callbacks through which QVDMIntegrityChecker reports a run: one at the start, one
 * for each status text and one with the results.
 */
#pragma once

#include "frameworks/CoreRurureru/QVDMIntegrityCheckResult.h"

#include <QList>
#include <QString>

namespace rr {

class QVDMIntegrityChecker;

// Told, on the main thread, how an integrity check goes.
class QVDMIntegrityCheckerDelegate {
  public:
    virtual ~QVDMIntegrityCheckerDelegate() = default;
    virtual void integrityCheckDidStart(QVDMIntegrityChecker& checker) = 0;
    virtual void integrityCheckerUpdatedStatus(QVDMIntegrityChecker& checker, const QString& status) = 0;
    // The list holds a single failed result when the run ended in an exception.
    virtual void integrityCheckerDidFinishFinding(QVDMIntegrityChecker& checker,
                                                  const QList<QVDMIntegrityCheckResult>& results) = 0;
};

} // namespace rr

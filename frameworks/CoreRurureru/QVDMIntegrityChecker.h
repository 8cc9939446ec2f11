#pragma once

#include "frameworks/CoreRurureru/QVDMIntegrityCheckResult.h"

#include <QList>
#include <QObject>
#include <atomic>

namespace rr {

class QVDMIntegrityCheckerDelegate;
class VeilDBManager;

// Checks an open vault: SQLite's own structure check, the references between records, and
// the engine's page authentication (every page of every table and index read back, which
// authenticates it). The work runs on the vault's queue; the delegate hears on the main thread.
class QVDMIntegrityChecker : public QObject {
    Q_OBJECT
  public:
    QVDMIntegrityChecker() = default;

    void setCipherManager(VeilDBManager* manager) { m_manager = manager; }
    VeilDBManager* cipherManager() const { return m_manager; }
    // Not owned; must outlive the checker or be cleared first.
    void setDelegate(QVDMIntegrityCheckerDelegate* delegate) { m_delegate = delegate; }

    // Main thread. Does nothing while a check runs or without a manager.
    void start();
    bool isRunning() const { return m_running; }

    // The checks themselves, in order, on the calling thread.
    static QList<QVDMIntegrityCheckResult> runChecks(VeilDBManager& manager,
                                                     const std::function<void(const QString&)>& status);

  private:
    void report(const QString& status);
    void finish(const QList<QVDMIntegrityCheckResult>& results);

    VeilDBManager* m_manager = nullptr;
    QVDMIntegrityCheckerDelegate* m_delegate = nullptr;
    std::atomic_bool m_running = false;
};

} // namespace rr

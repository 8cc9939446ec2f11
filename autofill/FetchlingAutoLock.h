#pragma once

#include <QObject>
#include <QTimer>

namespace rr {

class VeilDBManager;

// The extension's auto-lock: one timer for the whole process, restarted by every request that
// ends, so that a later request's restart always wins over an earlier one's. The vault is never
// closed under a request that is still showing its screens; it closes when that one ends.
class FetchlingAutoLock : public QObject {
    Q_OBJECT
  public:
    static FetchlingAutoLock& shared();

    // Closes the vault after seconds (0: at the next turn of the event loop), when it is open.
    void reset(unsigned seconds);
    void requestBegan();
    void requestEnded();
    bool isScheduled() const { return m_timer.isActive(); }
    int remainingMilliseconds() const { return m_timer.remainingTime(); }

    // The preferences row of the auto-lock time, in whole seconds; 0 without one.
    static unsigned storedDuration(VeilDBManager& manager);
    // Replaces the row (one row, a new id each time), in one transaction.
    static void storeDuration(VeilDBManager& manager, unsigned seconds);

  private:
    FetchlingAutoLock();
    void fire();
    void closeVault();

    QTimer m_timer;
    int m_openRequests = 0;
    bool m_dueWhileBusy = false;
};

} // namespace rr

#pragma once

namespace rr {

class QKLockingWindowController;

// Told when a window that goes with the lock closes, so that its owner lets go of it.
class QKLockingWindowDelegate {
  public:
    virtual void lockingWindowControllerWillClose(QKLockingWindowController* controller) = 0;

  protected:
    ~QKLockingWindowDelegate() = default;
};

} // namespace rr

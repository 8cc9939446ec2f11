#pragma once

namespace rr {

// What the main window asks of the application: its auto-lock timer, paused around blocking
// operations, and its lock flag. The application sits above this folder, so it implements this
// and hands it to each window it makes.
class ApplicationLockControl {
  public:
    virtual ~ApplicationLockControl() = default;

    virtual void pauseAutolockTimer() = 0;
    // Only while unlocked: edit mode ended by the lock sequence must not set the timer going again.
    virtual void resumeAutolockTimer() = 0;
    // May be set before the window shows the lock screen.
    virtual bool isApplicationLocked() const = 0;
};

} // namespace rr

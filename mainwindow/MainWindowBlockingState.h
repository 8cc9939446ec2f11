#pragma once

#include <QPointer>
#include <QWidget>

namespace rr {

class ApplicationLockControl;
class QKSpinner;

// The frozen state of the main window while the vault is busy with a change the user must not
// interrupt: the content is disabled, focus is put aside, a spinner turns and auto-lock pauses.
// Operations nest: only the last end thaws the window.
class MainWindowBlockingState {
  public:
    // What the blocking state needs of the window it freezes.
    class Host {
      public:
        virtual ~Host() = default;
        // The top-level window, the content that is disabled, and the area the spinner sits in
        // (nullptr while the window is not made).
        virtual QWidget* blockedWindow() const = 0;
        virtual QWidget* blockedContent() const = 0;
        virtual QWidget* spinnerArea() const = 0;
        // The commands and toolbar items read the state again.
        virtual void blockingStateDidChange() = 0;
    };

    explicit MainWindowBlockingState(Host& host) : m_host(host) {}

    // Not owned; unset, the timer calls do nothing.
    void setApplicationLockControl(ApplicationLockControl* control) { m_lockControl = control; }
    ApplicationLockControl* applicationLockControl() const { return m_lockControl; }

    bool inProgress() const { return m_operations > 0; }
    void begin();
    // A stray end only restarts the auto-lock timer.
    void end();

    // Made on first use, once the window exists.
    QKSpinner* spinner();
    QWidget* responderBeforeStarting() const { return m_responderBeforeStarting; }

    void pauseAutolockTimer();
    void resumeAutolockTimer();

  private:
    Host& m_host;
    ApplicationLockControl* m_lockControl = nullptr;
    int m_operations = 0;
    QPointer<QWidget> m_responderBeforeStarting;
    QPointer<QKSpinner> m_spinner;
};

} // namespace rr

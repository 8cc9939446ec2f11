#pragma once

#include "platform/ui/WindowController.h"

namespace rr {

class QKLockingWindowDelegate;

// A window that shows something of the vault: it closes when the application locks, as if its
// close button were clicked, and tells its delegate as it closes.
class QKLockingWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKLockingWindowController(const QString& windowNibName, QObject* parent = nullptr);
    ~QKLockingWindowController() override;

    // Not owned.
    void setDelegate(QKLockingWindowDelegate* delegate) { m_delegate = delegate; }
    QKLockingWindowDelegate* delegate() const { return m_delegate; }

  protected:
    void windowDidLoad() override;
    void windowWillClose() override;

  private:
    QKLockingWindowDelegate* m_delegate = nullptr;
    bool m_observing = false;
};

} // namespace rr

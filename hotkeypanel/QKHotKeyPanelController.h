#pragma once

#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <QWidget>

#include <QPointer>

namespace rr {

class QKHotKeyPanelController;

// The vault document hears here about an unlock typed into the panel.
class QKHotKeyPanelControllerDelegate {
  public:
    virtual ~QKHotKeyPanelControllerDelegate() = default;
    virtual void loginFromHotKeyPanelController(QKHotKeyPanelController& controller) { (void)controller; }
    // YES while the vault is locked: the panel then shows its login view.
    virtual bool isVaultLocked() const { return true; }
};

// The hot-key panel's window: a stay-on-top tool window with its login view while the vault is
// locked, its search results otherwise.
class QKHotKeyPanelController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString NibName = QStringLiteral("QKHotKeyPanel");
    enum class View { Login, SearchResults };

    explicit QKHotKeyPanelController(QObject* parent = nullptr);

    QKHotKeyPanelControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QKHotKeyPanelControllerDelegate* delegate) { m_delegate = delegate; }

    void showWindow();
    // Keeps the controller; while locked it drops the results and goes back to the login view.
    void close();
    View currentView() const { return m_view; }
    bool showWindowCalled() const { return m_showWindowCalled; }
    void setShowWindowCalled(bool called) { m_showWindowCalled = called; }

  protected:
    QWidget* makeWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showView(View view);
    QKHotKeyPanelControllerDelegate* m_delegate = nullptr;
    View m_view = View::Login;
    bool m_showWindowCalled = false;
};

} // namespace rr

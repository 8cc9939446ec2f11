#pragma once

#include "platform/ui/WindowController.h"

namespace rr {

class QKAboutViewController;

// The one About window of the process, made on first use and kept until the end.
class QKAboutWindowController : public WindowController {
    Q_OBJECT
  public:
    static QKAboutWindowController& sharedController();

    explicit QKAboutWindowController(QObject* parent = nullptr);
    QKAboutViewController* contentViewController() const { return m_content; }

    // Brings the window to the front.
    void makeKeyAndOrderFront();

  protected:
    QWidget* makeWindow() override;

  private:
    QKAboutViewController* m_content;
};

} // namespace rr

#pragma once

#include "platform/ui/WindowController.h"
#include "sync/QKSyncKeyServices.h"

#include <QUrl>

namespace rr {

class QKNavigationWindow;
class QKSyncKeyImportFileViewController;

// The "Setup Sync Key" window for a key file opened from the desktop: the decrypt page.
class QKSyncKeyImportWindowController : public WindowController {
    Q_OBJECT
  public:
    QKSyncKeyImportWindowController(QKSyncKeyServices services, const QUrl& importFileURL,
                                    QObject* parent = nullptr);

    QKSyncKeyImportFileViewController* importViewController() const;

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    QKSyncKeyServices m_services;
    QUrl m_importFileURL;
};

} // namespace rr

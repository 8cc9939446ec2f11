/*
 * Builds the window that opens one key file. makeWindow makes a bare QKNavigationWindow, then
 * windowDidLoad gives it an ImportCoordinator, which makes the import page as its landing page.
 * The services and the file URL are handed down this chain, from the window controller to the
 * coordinator to the page.
 */
#include "sync/QKSyncKeyImportWindowController.h"

#include "platform/foundation/Localization.h"
#include "sync/QKSyncKeyImportFileViewController.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

namespace rr {

namespace {

class ImportCoordinator : public QKNavigationCoordinatorViewController {
  public:
    ImportCoordinator(QKSyncKeyServices services, QUrl file)
        : QKNavigationCoordinatorViewController(QStringLiteral("RescueCode")),
          m_services(std::move(services)), m_file(std::move(file))
    {
    }

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override
    {
        auto page = std::make_unique<QKSyncKeyImportFileViewController>(m_services);
        // The page gets its file before it is handed over, so the URL is there by the time it is
        // shown. m_file is not moved from, so a further call would make an equal page.
        page->setImportFileURL(m_file);
        // The first page of its window: nothing to go back to.
        page->setDisplayBackButton(false);
        return page;
    }

  private:
    QKSyncKeyServices m_services;
    QUrl m_file;
};

} // namespace

QKSyncKeyImportWindowController::QKSyncKeyImportWindowController(QKSyncKeyServices services,
                                                                 const QUrl& importFileURL, QObject* parent)
    : WindowController(QStringLiteral("QKOnBoardThisDeviceWindowController"), parent),
      m_services(std::move(services)), m_importFileURL(importFileURL)
{
}

QWidget* QKSyncKeyImportWindowController::makeWindow()
{
    auto* window = new QKNavigationWindow;
    window->setWindowTitle(L("Setup Sync Key"));
    window->resize(520, 380);
    return window;
}

void QKSyncKeyImportWindowController::windowDidLoad()
{
    // The cast holds because makeWindow makes exactly this type.
    auto* window = static_cast<QKNavigationWindow*>(this->window());
    window->setContentViewController(std::make_unique<ImportCoordinator>(m_services, m_importFileURL));
}

QKSyncKeyImportFileViewController* QKSyncKeyImportWindowController::importViewController() const
{
    auto* window =
        qobject_cast<QKNavigationWindow*>(const_cast<QKSyncKeyImportWindowController*>(this)->window());
    // Answers null while there is no content; the cast below also gives null for a landing page of
    // another type.
    if (!window || !window->contentViewController())
        return nullptr;
    return qobject_cast<QKSyncKeyImportFileViewController*>(
        window->contentViewController()->landingViewController());
}

} // namespace rr

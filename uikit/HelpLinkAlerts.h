#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Alert.h"

#include <QUrl>

#include <memory>

namespace rr {

// Alerts with a Help button that opens the page of a help-link key, through the shared
// QKAlertHelpDelegate. The caller adds texts, buttons and style.
std::unique_ptr<Alert> alertWithHelpURLKey(const QString& helpURLKey, QWidget* parent = nullptr);

// The alert for an error, its informative text the error's failure reason (empty without one).
std::unique_ptr<Alert> alertWithError(const Error& error, const QString& helpURLKey,
                                      QWidget* parent = nullptr);

// Opens the page of a help-link key. When it cannot be opened (no browser, no page for the key)
// the user is told so, with the address to open by hand. Answers whether the page was opened.
bool openHelpLinkOrShowAddress(const QString& helpURLKey, QWidget* parent = nullptr);

// Opens an address (a page, a mail or phone link) with the desktop's handler; when nothing can
// open it, the user is told so, with the address to open by hand (an address of a scheme that
// is never opened is refused without a word). Answers whether it opened.
bool openURLOrShowAddress(const QUrl& url, QWidget* parent = nullptr);

// The alert that says an address could not be opened, and shows it.
void showUnopenedAddress(const QUrl& url, QWidget* parent = nullptr);

} // namespace rr

#pragma once

#include "platform/ui/AlertDelegate.h"

#include <QMutex>
#include <QString>
#include <functional>

namespace rr {

class Alert;

// The one delegate of every alert that offers help: its Help button opens the web page of the
// alert's help-link key. Each alert keeps its own key (attach() stores it on the alert), so an
// earlier alert still opens its own page after a later one was built.
class QKAlertHelpDelegate : public AlertDelegate {
  public:
    // Opens the page registered under a help-link key.
    using URLOpener = std::function<void(const QString& helpURLKey)>;

    static QKAlertHelpDelegate& sharedDelegate();

    // The key of the alert built last; used for an alert that carries no key of its own.
    QString helpURLKey() const;
    void setHelpURLKey(const QString& key);

    // The help-link table; none until the application sets it.
    void setURLOpener(URLOpener opener);

    // Turns the alert's Help button on and makes this its delegate, with the key.
    void attach(Alert& alert, const QString& key);

    bool alertShowHelp(Alert& alert) override;

  private:
    QKAlertHelpDelegate() = default;

    mutable QMutex m_mutex;
    QString m_helpURLKey;
    URLOpener m_opener;
};

} // namespace rr

#pragma once

#include <QDBusConnection>
#include <QObject>

namespace rr {

// Tells when the screen locks: the freedesktop and GNOME screen savers' ActiveChanged(true) on the
// session bus, and logind's Lock signal for this session on the system bus.
class ScreenLockObserver : public QObject {
    Q_OBJECT
  public:
    // The buses are injectable so tests can send the signals on a private bus.
    explicit ScreenLockObserver(QObject* parent = nullptr);
    ScreenLockObserver(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                       const QString& logindSessionPath, QObject* parent = nullptr);

    bool isObserving() const { return m_observing; }
    void startObserving();
    void stopObserving();

  signals:
    void screenLocked();
    void screenUnlocked();

  private slots:
    void screenSaverActiveChanged(bool active);
    void sessionLocked();

  private:
    void setSubscribed(bool subscribed);
    static QString currentLogindSessionPath(const QDBusConnection& systemBus);
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    QString m_logindSessionPath;
    bool m_observing = false;
};

} // namespace rr

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

namespace rr {

class KeyCombination;

// A global shortcut through the desktop portal (org.freedesktop.portal.GlobalShortcuts), where a
// Wayland compositor lets no program grab keys: the portal binds it, usually after asking the
// user, and tells of each activation. Asynchronous; GUI thread only.
class PortalGlobalShortcuts : public QObject {
    Q_OBJECT
  public:
    static inline const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit PortalGlobalShortcuts(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // Whether the session's portal offers global shortcuts at all.
    static bool isOffered(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // A Wayland session, where X11 grabs reach X11 windows only.
    static bool isWaylandSession();

    // Binds one shortcut (replacing an earlier binding of this object); the combination is the
    // preferred trigger the portal offers the user. bound() or failed() answers.
    void bindShortcut(const QString& identifier, const QString& description, const KeyCombination& preferred);
    // The XDG shortcuts form of a combination, such as "CTRL+SHIFT+backslash".
    static QString triggerOf(const KeyCombination& combination);

  signals:
    void bound(const QString& identifier);
    void failed(const QString& reason);
    void activated(const QString& identifier);

  private slots:
    void createSessionResponse(uint response, const QVariantMap& results);
    void bindResponse(uint response, const QVariantMap& results);
    void activatedSignal(const QDBusMessage& message);

  private:
    QString requestPath(const QString& token) const;
    bool call(const QString& method, const QList<QVariant>& arguments, const QString& token,
              const char* slot);
    void sendBind();

    QDBusConnection m_bus;
    QString m_session;
    QString m_identifier, m_description, m_trigger;
    QString m_pendingRequest;
    int m_tokenCounter = 0;
};

} // namespace rr

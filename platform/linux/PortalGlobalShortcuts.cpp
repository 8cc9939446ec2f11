/*
 * Talks to the desktop portal over D-Bus in two steps: CreateSession, then BindShortcuts on the
 * session it yields. Each method call returns quickly with a mere acknowledgement, and the real
 * outcome arrives later as a Response signal on a request object whose path is worked out
 * beforehand from a token. bindShortcut stores what is to be bound, since the binding may be sent
 * only after the session's response has come in. Once m_session is set, Activated signals that
 * carry that session are passed on as activated().
 */
#include "platform/linux/PortalGlobalShortcuts.h"

#include "platform/foundation/KeyCombination.h"
#include "platform/foundation/Localization.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <xkbcommon/xkbcommon.h>

namespace {
// One element of the list BindShortcuts takes; on the bus it is a structure of a string and a
// string-to-variant map, (sa{sv}).
struct PortalShortcut {
    QString identifier;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

// The order of the fields is the wire format: identifier first, then properties. The reading
// operator below must keep the same order, and qDBusRegisterMetaType needs both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.identifier << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.identifier >> shortcut.properties;
    argument.endStructure();
    return argument;
}
} // namespace

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcutList)

namespace rr {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    // QtDBus can marshal the list in sendBind only once both the element and the list type are
    // registered, so this is done before any call can be made.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
    // Only the portal's own signals: the bus filters by the name's owner.
    m_bus.connect(PortalService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(activatedSignal(QDBusMessage)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    m_bus.disconnect(PortalService, kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(activatedSignal(QDBusMessage)));
}

// Reads the interface's version property and looks only at whether a reply came, not at the
// number. A portal without the interface answers with an error, which gives false. The call blocks
// the caller for up to 3 seconds.
bool PortalGlobalShortcuts::isOffered(const QDBusConnection& bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The session type decides if it says "wayland". Otherwise a Wayland display must be named and no
// X display: with both WAYLAND_DISPLAY and DISPLAY set and another session type, the result is
// false.
bool PortalGlobalShortcuts::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland") ||
           (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY"));
}

// The key code of the combination is taken as an X keysym and written by its xkb name, after the
// modifiers in a fixed order: Control and Shift with keysym 0x5c give "CTRL+SHIFT+backslash". A
// keysym without a name gives an empty text, and sendBind then leaves the preferred trigger out.
QString PortalGlobalShortcuts::triggerOf(const KeyCombination& combination)
{
    QStringList parts;
    const int mods = combination.modifiers();
    if (mods & KeyCombination::ControlMask)
        parts << QStringLiteral("CTRL");
    if (mods & KeyCombination::AltMask)
        parts << QStringLiteral("ALT");
    if (mods & KeyCombination::ShiftMask)
        parts << QStringLiteral("SHIFT");
    if (mods & KeyCombination::SuperMask)
        parts << QStringLiteral("LOGO");
    char name[64] = {};
    if (xkb_keysym_get_name(xkb_keysym_t(combination.keyCode()), name, sizeof name) <= 0)
        return {};
    parts << QString::fromLatin1(name);
    return parts.join(QLatin1Char('+'));
}

// Builds the path under which the portal will answer, from this connection's unique name and the
// token. The leading colon is dropped and dots become underscores: ":1.42" with token "rurureru1"
// gives /org/freedesktop/portal/desktop/request/1_42/rurureru1. The token must be the one sent as
// handle_token, or the answer arrives on a path nobody listens to.
QString PortalGlobalShortcuts::requestPath(const QString& token) const
{
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Returns whether the portal accepted the request, not whether it was granted; that is told to the
// slot. A refused or unanswered call emits failed() here, so callers need not report it again.
// Blocks for up to 5 seconds.
bool PortalGlobalShortcuts::call(const QString& method, const QList<QVariant>& arguments,
                                 const QString& token, const char* slot)
{
    // Subscribed before the call, so that a quick answer is not missed.
    const QString path = requestPath(token);
    if (!m_pendingRequest.isEmpty())
        m_bus.disconnect(PortalService, m_pendingRequest, kRequestInterface, QStringLiteral("Response"), this,
                         nullptr);
    m_pendingRequest = path;
    m_bus.connect(PortalService, path, kRequestInterface, QStringLiteral("Response"), this, slot);
    QDBusMessage message = QDBusMessage::createMethodCall(PortalService, kPath, kInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        emit failed(reply.errorMessage().isEmpty() ? L("The desktop portal did not answer.")
                                                   : reply.errorMessage());
        return false;
    }
    return true;
}

void PortalGlobalShortcuts::bindShortcut(const QString& identifier, const QString& description,
                                         const KeyCombination& preferred)
{
    // Kept in members because sendBind may run much later, from createSessionResponse, when the
    // arguments are gone.
    m_identifier = identifier;
    m_description = description;
    m_trigger = triggerOf(preferred);
    if (!m_session.isEmpty()) {
        sendBind();
        return;
    }
    // A fresh number for each request gives each its own path, so one request's answer is not
    // taken for another's.
    const QString token = QStringLiteral("rurureru%1").arg(++m_tokenCounter);
    const QVariantMap options = {{QStringLiteral("handle_token"), token},
                                 {QStringLiteral("session_handle_token"), QStringLiteral("rurureru_hotkey")}};
    call(QStringLiteral("CreateSession"), {options}, token, SLOT(createSessionResponse(uint, QVariantMap)));
}

void PortalGlobalShortcuts::createSessionResponse(uint response, const QVariantMap& results)
{
    m_session = results.value(QStringLiteral("session_handle")).toString();
    // A response other than 0 means refused or cancelled. The session is emptied again so that the
    // next bindShortcut starts with CreateSession instead of binding to a session that does not
    // exist.
    if (response != 0 || m_session.isEmpty()) {
        m_session.clear();
        emit failed(L("The desktop portal refused a global shortcut session."));
        return;
    }
    sendBind();
}

void PortalGlobalShortcuts::sendBind()
{
    QVariantMap properties = {{QStringLiteral("description"), m_description}};
    if (!m_trigger.isEmpty())
        properties.insert(QStringLiteral("preferred_trigger"), m_trigger);
    const PortalShortcutList shortcuts = {{m_identifier, properties}};
    const QString token = QStringLiteral("rurureru%1").arg(++m_tokenCounter);
    // The session goes as an object path and the shortcuts as the registered list type; as a plain
    // string or variant list they would not match the method's signature.
    call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
          QVariantMap{{QStringLiteral("handle_token"), token}}},
         token, SLOT(bindResponse(uint, QVariantMap)));
}

void PortalGlobalShortcuts::bindResponse(uint response, const QVariantMap&)
{
    // Until this answer is 0 the shortcut is not bound, even though the BindShortcuts call itself
    // succeeded.
    if (response != 0) {
        emit failed(L("The global shortcut was not bound (the desktop or the user declined it)."));
        return;
    }
    emit bound(m_identifier);
}

void PortalGlobalShortcuts::activatedSignal(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The first two arguments are the session and the shortcut's identifier. With no session open
    // nothing can be ours, and later arguments are not read.
    if (arguments.size() < 2 || m_session.isEmpty())
        return;
    // The signal can also tell of another session's shortcut, so the path is compared before
    // anything is emitted.
    if (arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    emit activated(arguments.at(1).toString());
}

} // namespace rr

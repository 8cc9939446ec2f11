/*
 * Provides the surroundings for the agent's tests: a private D-Bus daemon, a process that reports
 * typed keys, a competing key grab, simulated keyboard input and a fake shortcut portal.
 * Constructors start or claim these resources and destructors give them up, so each lasts as long
 * as its object. The X functions open the default display anew on each call, so DISPLAY must name
 * the same display the agent uses. The portal first answers the agent's session and binding calls,
 * keeping what was bound for the test to read, and can then signal a press on that session.
 */
#include "tests/helperagent/HelperAgentTestSupport.h"

#include "tests/support/TestSupport.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace rr::test {

PrivateBus::PrivateBus()
{
    // With --nofork the daemon stays the direct child, so the destructor can end it. If no address
    // arrives within ten seconds, the address stays empty for the caller to check.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address")});
    if (m_daemon.waitForReadyRead(10000))
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

KeyRecorder::KeyRecorder()
{
    m_process.start(QStringLiteral(RR_KEY_RECORDER), {});
    waitUntil(
        [&] {
            m_buffer += m_process.readAllStandardOutput();
            const int end = m_buffer.indexOf('\n');
            // Output may arrive in pieces, so nothing is parsed before the newline. For "ready 1a"
            // the newline is at 8, and the two characters from 6 give window 0x1a, or 26. Only
            // this line is removed; later output stays for typed.
            if (!m_buffer.startsWith("ready ") || end < 0)
                return false;
            m_window = m_buffer.mid(6, end - 6).toULong(nullptr, 16);
            m_buffer.remove(0, end + 1);
            return true;
        },
        10000);
}

KeyRecorder::~KeyRecorder()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Rebuilds the text from the whole buffer at each poll, so repeated polls add no duplicates and a
// later call again starts from the first character. A line "U+0041" gives "A". The count is in
// UTF-16 units, so a character above U+FFFF counts twice. After ten seconds it returns what has
// come, even if shorter.
QString KeyRecorder::typed(int count)
{
    QString text;
    auto collect = [&] {
        m_buffer += m_process.readAllStandardOutput();
        text.clear();
        for (const QByteArray& line : m_buffer.split('\n')) {
            if (line.startsWith("U+")) {
                const char32_t codepoint = char32_t(line.mid(2).toUInt(nullptr, 16));
                text.append(QString::fromUcs4(&codepoint, 1));
            }
        }
        return text.size() >= count;
    };
    waitUntil(collect, 10000);
    return text;
}

ForeignGrab::ForeignGrab(unsigned keysym, unsigned modifiers)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // X compares modifiers exactly, so the key is grabbed with and without Caps Lock and Mod2,
    // usually Num Lock: four grabs.
    for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, code, modifiers | extra, DefaultRootWindow(display), False, GrabModeAsync,
                 GrabModeAsync);
    // Makes the server process the grabs before the constructor returns. The connection stays open
    // because closing it would release them.
    XSync(display, False);
    m_display = display;
}

ForeignGrab::~ForeignGrab()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void pressKeys(const QList<unsigned>& keysyms)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    for (unsigned keysym : keysyms)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
    // Released in reverse, so the modifiers stay down around the key: Control, Shift, backslash
    // down, then backslash, Shift, Control up.
    for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

void setCapsLock(bool on)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Sets the lock state directly instead of toggling it with a key press, so repeating a call is
    // harmless. The mask leaves other modifiers alone.
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
    XCloseDisplay(display);
}

bool setLayout(const QString& layout)
{
    // A setxkbmap that cannot be started or crashes gives a negative code, so it also counts as
    // failure.
    return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
}

} // namespace rr::test

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace rr::test {

namespace {
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
} // namespace

FakeShortcutPortal::FakeShortcutPortal(const QString& busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-portal")))
{
    // The object is registered before the name, so a client that sees the service also finds
    // something to answer it.
    m_bus.registerVirtualObject(kPortalPath, this);
    m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

FakeShortcutPortal::~FakeShortcutPortal()
{
    m_bus.unregisterObject(kPortalPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
}

// Portal calls are answered twice: the reply names a request object, and the outcome follows as a
// signal from that object. Its path comes from the caller's bus name and token, so the caller can
// subscribe beforehand: ":1.42" with token "t" ends in "/request/1_42/t".
void FakeShortcutPortal::respond(const QDBusMessage& call, const QString& token, const QVariantMap& results)
{
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    m_bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage response = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // Code 0 tells the caller that the request succeeded.
    response << uint(0) << results;
    m_bus.send(response);
}

// Returning false leaves the message unhandled, and Qt then answers the caller with an error.
bool FakeShortcutPortal::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
        m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        return true;
    }
    if (message.interface() != kShortcuts)
        return false;
    if (message.member() == QStringLiteral("CreateSession")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        m_session = kPortalPath + QStringLiteral("/session/x/") +
                    options.value(QStringLiteral("session_handle_token")).toString();
        respond(message, options.value(QStringLiteral("handle_token")).toString(),
                {{QStringLiteral("session_handle"), m_session}});
        return true;
    }
    if (message.member() == QStringLiteral("BindShortcuts")) {
        const QDBusArgument shortcuts = args.value(1).value<QDBusArgument>();
        shortcuts.beginArray();
        // Each entry overwrites the last, so with several shortcuts only the final one is kept.
        while (!shortcuts.atEnd()) {
            QVariantMap properties;
            shortcuts.beginStructure();
            shortcuts >> boundIdentifier >> properties;
            shortcuts.endStructure();
            boundTrigger = properties.value(QStringLiteral("preferred_trigger")).toString();
        }
        shortcuts.endArray();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        respond(message, options.value(QStringLiteral("handle_token")).toString(), {});
        return true;
    }
    return false;
}

// Needs an earlier CreateSession call, which sets the session path sent here.
void FakeShortcutPortal::activate(const QString& shortcutIdentifier)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kShortcuts, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(m_session)) << shortcutIdentifier << qulonglong(0)
           << QVariantMap();
    m_bus.send(signal);
}

} // namespace rr::test

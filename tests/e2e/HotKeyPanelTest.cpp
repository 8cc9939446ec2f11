// The Fetchling panel as a user meets it, under a window manager: brought up by the helper
// agent's press over another program's window, it unlocks the vault, finds an entry as the
// user types, copies a value, closes on Escape and on lock, and the other program has the
// keyboard again each time.
#include "tests/e2e/UserSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Panel passw0rd!");
const QString kPanelTitle = QStringLiteral("Fetchling Search");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");

// Another program's window, which has the keyboard before the panel comes up. A connection of
// its own, as another program has.
class OtherProgramWindow {
  public:
    OtherProgramWindow()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 40, 40, 420, 300, 1,
                                       BlackPixel(m_display, screen), WhitePixel(m_display, screen));
        XStoreName(m_display, m_window, "Other Program");
        XSelectInput(m_display, m_window, PropertyChangeMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~OtherProgramWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    Window window() const { return m_window; }

    // The window manager's active window.
    Window activeWindow() const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window active = None;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display),
                               XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &data) == Success &&
            data && items == 1)
            active = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        return active;
    }
    bool hasKeyboard() const
    {
        Window focused = None;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused == m_window && activeWindow() == m_window;
    }

    // The user clicks it in the task bar.
    void activate()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = long(serverTime());
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_display, False);
    }

    // The X server's time now, as the helper agent reads it from the key press.
    Time serverTime()
    {
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_RR_TEST_TIME", False), XA_CARDINAL, 32,
                        PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

  private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

class HotKeyPanelTest : public UserSession {
  protected:
    // What the helper agent sends for a press of the hot key: the signal from the bus name it
    // owns, with the time of the press.
    bool pressHotKey(OtherProgramWindow& other)
    {
        if (!m_helper) {
            m_helper = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(sessionBusAddress(), QStringLiteral("helper-agent")));
            if (!m_helper->isConnected() ||
                !m_helper->registerService(QStringLiteral("org.rurureru.SKEINHelperAgent")))
                return false;
        }
        QDBusMessage press = QDBusMessage::createSignal(
            QStringLiteral("/org/rurureru/DistributedNotificationCenter"),
            QStringLiteral("org.rurureru.DistributedNotificationCenter"), QStringLiteral("Notification"));
        press << QStringLiteral("QVKHelperAgentHotKeyPressed") << QString()
              << QVariantMap{{QStringLiteral("time"), uint(other.serverTime())}};
        return m_helper->send(press);
    }

    // The panel up and holding the keyboard.
    WindowId panelWithKeyboard()
    {
        const WindowId panel = waitForWindow(kPanelTitle);
        if (!panel || !waitUntil([&] { return m_display.focusedTopLevel() == panel; }))
            return 0;
        waitUntilSettled(panel);
        return panel;
    }

    int heightOf(WindowId window) { return m_display.geometry(window).value_or(WindowGeometry{}).height; }

    bool lockWithTheScreen()
    {
        QDBusMessage saver = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                        QStringLiteral("org.freedesktop.ScreenSaver"),
                                                        QStringLiteral("ActiveChanged"));
        saver << true;
        return m_helper->send(saver);
    }

    std::unique_ptr<QDBusConnection> m_helper;
};

TEST_F(HotKeyPanelTest, ThePanelUnlocksFindsCopiesAndGivesTheKeyboardBack)
{
    ASSERT_TRUE(startWindowManager());
    ASSERT_TRUE(start({QStringLiteral("QVEraseboardClearIntervalKey=4")}));
    ASSERT_TRUE(createVault(kPassword));
    key(QStringLiteral("ctrl+l"));
    ASSERT_TRUE(waitUntil([&] { return !areaOfColour(mainWindow(), kDefaultButtonColour).isEmpty(); }));

    OtherProgramWindow other;
    other.activate();
    ASSERT_TRUE(waitUntil([&] { return other.hasKeyboard(); }));

    // Locked: the panel asks for the master password.
    ASSERT_TRUE(pressHotKey(other));
    WindowId panel = panelWithKeyboard();
    ASSERT_NE(panel, 0u) << "the panel did not get the keyboard";
    screenshot(QStringLiteral("login-view"));
    type(kPassword);
    key(QStringLiteral("Return"));
    // Unlocked: the search field alone.
    ASSERT_TRUE(waitUntil([&] { return heightOf(panel) > 0 && heightOf(panel) < 100; }));
    ASSERT_TRUE(waitUntilSettled(panel));
    screenshot(QStringLiteral("search-view"));

    type(QStringLiteral("My Web"));
    ASSERT_TRUE(waitUntil([&] { return heightOf(panel) > 300; }));
    ASSERT_TRUE(waitUntilSettled(panel));
    screenshot(QStringLiteral("results-view"));

    QImage before = look(panel);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(panel, before));
    ASSERT_TRUE(waitUntilSettled(panel));
    screenshot(QStringLiteral("details-view"));

    // The first field, the e-mail address, is selected: Copy, and the clipboard clears later.
    key(QStringLiteral("ctrl+c"));
    ASSERT_TRUE(waitForClipboard(kSampleEmail));
    EXPECT_TRUE(clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_TRUE(waitForClipboard(QString(), 30000)) << "the copied value stayed";

    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(kPanelTitle));
    EXPECT_TRUE(waitUntil([&] { return other.hasKeyboard(); })) << "the keyboard did not come back";

    // Up again over the other program, then the screen locks: the panel goes, the vault locks.
    ASSERT_TRUE(pressHotKey(other));
    panel = panelWithKeyboard();
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(lockWithTheScreen());
    ASSERT_TRUE(waitForNoWindow(kPanelTitle));
    EXPECT_TRUE(waitUntil([&] { return other.hasKeyboard(); })) << "the keyboard did not come back";

    // The next press finds the vault locked.
    ASSERT_TRUE(pressHotKey(other));
    panel = panelWithKeyboard();
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(waitUntil([&] { return heightOf(panel) > 150 && heightOf(panel) < 200; }));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(kPanelTitle));
    EXPECT_TRUE(waitUntil([&] { return other.hasKeyboard(); }));
}

TEST_F(HotKeyPanelTest, TheHelpMenuShowsTheGettingStartedWindow)
{
    ASSERT_TRUE(startWindowManager());
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId main = mainWindow();
    ASSERT_TRUE(main);
    // Help > Getting Started with Fetchling, by its underlined letters.
    key(QStringLiteral("alt+h"));
    key(QStringLiteral("f"));
    const WindowId window = waitForWindow(QStringLiteral("Fetchling"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("getting-started"));
}

// The real helper agent grabs the hot key; a press over a program that takes typed text brings
// the panel up, and Return on a field types its value into that program.
TEST_F(HotKeyPanelTest, TheHotKeyBringsUpThePanelAndReturnTypesTheFieldIntoTheOtherProgram)
{
    ASSERT_TRUE(startWindowManager());
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));

    QProcess agent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RURURERU_HOME"), home());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    agent.setProcessEnvironment(environment);
    agent.start(QStringLiteral(RR_HELPER_AGENT), {});
    QByteArray agentLog;
    ASSERT_TRUE(waitUntil([&] {
        agentLog += agent.readAllStandardError();
        return agentLog.contains("Registered the hot key");
    })) << agentLog.toStdString();

    // The other program: a window that prints what is typed into it.
    QProcess recorder;
    recorder.start(QStringLiteral(RR_KEY_RECORDER), {});
    QByteArray recorded;
    ASSERT_TRUE(waitUntil([&] {
        recorded += recorder.readAllStandardOutput();
        return recorded.contains("ready");
    }));
    auto typedText = [&] {
        recorded += recorder.readAllStandardOutput();
        QString text;
        for (const QByteArray& line : recorded.split('\n')) {
            if (line.startsWith("U+")) {
                const char32_t codepoint = char32_t(line.mid(2).toUInt(nullptr, 16));
                text.append(QString::fromUcs4(&codepoint, 1));
            }
        }
        return text;
    };

    key(QStringLiteral("ctrl+shift+backslash"));
    const WindowId panel = waitForWindow(kPanelTitle);
    ASSERT_NE(panel, 0u) << agentLog.toStdString();
    ASSERT_TRUE(waitUntil([&] { return m_display.focusedTopLevel() == panel; }));
    type(QStringLiteral("My Web"));
    ASSERT_TRUE(waitUntil([&] { return heightOf(panel) > 300; }));
    ASSERT_TRUE(waitUntilSettled(panel));
    QImage before = look(panel);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(panel, before));
    ASSERT_TRUE(waitUntilSettled(panel));

    // The e-mail address is the first field: Return types it where the user came from.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(kPanelTitle));
    EXPECT_TRUE(waitUntil([&] { return typedText() == kSampleEmail; })) << typedText().toStdString();
    screenshot(QStringLiteral("typed-into-other-program"));

    recorder.kill();
    recorder.waitForFinished(10000);
    agent.terminate();
    agent.waitForFinished(10000);
}

} // namespace
} // namespace rr::e2e

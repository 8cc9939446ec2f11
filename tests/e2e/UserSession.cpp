/*
 * Drives the real program through its X windows as a user would: it runs as a child process in a
 * temporary home, gets keys and clicks, and is judged by window titles, grabbed pixels and its
 * exit. SetUp makes the home that start needs; start brings up a session bus and then the program,
 * and createVault or unlock leads to the vault window the other helpers act on. Waiting goes
 * through one polling loop, so a test moves on soon after the screen shows what it waits for.
 * Home, bus, program and error output form one instance, which switchInstance exchanges for a
 * second; TearDown stops both.
 */
#include "tests/e2e/UserSession.h"

#include "frameworks/RAViroDezad/QVDatabaseLocation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>

namespace rr::e2e {

namespace {
// Every thread's stack of a running process, read by gdb; empty when gdb cannot attach.
QString threadBacktraces(qint64 processId)
{
    QProcess gdb;
    // -batch makes gdb exit after the command, which the wait below relies on, and -nx keeps
    // start-up files from changing the output.
    gdb.start(QStringLiteral("gdb"),
              {QStringLiteral("-p"), QString::number(processId), QStringLiteral("-batch"),
               QStringLiteral("-nx"), QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
    // A gdb that hangs is killed after a minute; what it printed up to then is still returned.
    if (!gdb.waitForStarted(5000) || !gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished(5000);
    }
    const QByteArray text = gdb.readAllStandardOutput();
    // Of a longer output the end is kept.
    return QString::fromUtf8(text.right(60000));
}
// Polls a condition that is costly to test (a screen grab, a clipboard round trip).
bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int intervalMs = 100)
{
    // The condition is tested before the deadline, so it runs at least once, even with a timeout
    // of 0, and once more after the last sleep. With 250 ms and a quick condition the tests fall
    // at about 0, 100, 200 and 300 ms. A slow condition can overrun the timeout.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // QProcess learns of a child's end through Qt's events; without this, a wait for
        // isRunning() to turn false would keep seeing the old state.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(intervalMs);
    }
    return true;
}

// Set by SetUp and cleared by TearDown, so a failure reported outside that span finds null and
// takes no screenshot.
UserSession* currentSession = nullptr;

// The screen at the first failure of a test, while it still shows what went wrong.
class FailureScreenshots : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        // Called for every assertion result; recordFailure itself ignores the failures after the
        // first.
        if (result.failed() && currentSession)
            currentSession->recordFailure();
    }
};

// Registered before the tests run: gtest reports to listeners it knew when the test began.
const bool failureScreenshotsListen = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureScreenshots);
    // The value has no use of its own: initialising the constant is what runs the registration.
    // gtest owns the appended listener and deletes it.
    return true;
}();

QString currentTestName()
{
    // Null while no test is running, hence the fallback name.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QStringLiteral("%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                              QString::fromLatin1(info->name()))
                : QStringLiteral("e2e");
}
} // namespace

// Counts the pixels whose 32-bit values differ at all, so a slight change of shade counts as much
// as black to white. Images that cannot be compared, null ones included, give the first one's
// whole area and at least 1, so they do not pass for equal. Rows are read as QRgb: both images
// need 32-bit pixels.
qint64 differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return std::max<qint64>(qint64(a.width()) * a.height(), 1);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            differing += lineA[x] != lineB[x];
    }
    return differing;
}

// The share of differing pixels, from 0 to 1: 120 changed pixels in a 400 by 300 image give 0.001.
// Null images or unequal sizes give 1, so a window that was resized or has gone counts as wholly
// changed.
double difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    return double(differingPixels(a, b)) / (double(a.width()) * a.height());
}

void UserSession::SetUp()
{
    currentSession = this;
    // Read here: while gtest reports a failure it holds the lock that reading it takes.
    m_testName = currentTestName();
    // Without a display SetUp returns here with no home made. gtest then skips the test body but
    // still runs TearDown, which copes with the null members.
    ASSERT_TRUE(m_display.isOpen()) << "no X display: run the tests through tools/run-tests";
    m_home = std::make_unique<test::TemporaryHome>();
}

void UserSession::recordFailure()
{
    // A failed EXPECT lets the test go on, and a later picture would have the same file name and
    // overwrite the first.
    if (m_failureRecorded)
        return;
    m_failureRecorded = true;
    const QString path = screenshot(QStringLiteral("failure"));
    std::fprintf(stderr, "screenshot: %s\nwindows: %s\n", qPrintable(path),
                 qPrintable(windowTitles().join(QStringLiteral(", "))));
}

// Ends the current instance and leaves its home in place. The diagnosis comes first, since the
// backtraces need a live process and the error output is read through m_program. The bus goes
// after the program, which is its client.
void UserSession::stopInstance()
{
    if (HasFailure()) {
        std::fprintf(stderr, "program's standard error:\n%s\n", qPrintable(standardError()));
        // A program that stopped answering shows where it waits.
        if (isRunning())
            std::fprintf(stderr, "program's threads:\n%s\n",
                         qPrintable(threadBacktraces(m_program->processId())));
    }
    if (isRunning()) {
        m_program->kill();
        m_program->waitForFinished(10000);
    }
    m_program.reset();
    if (m_sessionBus) {
        m_sessionBus->kill();
        m_sessionBus->waitForFinished(10000);
        m_sessionBus.reset();
    }
}

void UserSession::TearDown()
{
    currentSession = nullptr;
    // The other home exists once switchInstance has run, whichever instance is current now. Stop
    // this one, change over, and the common path below stops the remaining one.
    if (m_other.home) {
        stopInstance();
        switchInstance();
    }
    stopInstance();
    // Drops the second home, now that its program and bus have ended.
    m_other = Instance();
    if (m_windowManager) {
        m_windowManager->terminate();
        m_windowManager->waitForFinished(10000);
        m_windowManager.reset();
    }
    m_home.reset();
}

// Waits for a window of the program other than the given one that has the application's name as
// its title. The last match listed wins; 0 means none came in time.
WindowId UserSession::alertOver(WindowId window)
{
    WindowId alert = 0;
    waitUntil([&] {
        for (WindowId shown : m_display.windowsOf(programId()))
            if (shown != window && m_display.title(shown) == QStringLiteral("Rurureru"))
                alert = shown;
        return alert != 0;
    });
    return alert;
}

void UserSession::expectPlacedOn(WindowId window, WindowId main, const char* what)
{
    EXPECT_EQ(m_display.transientFor(window), main) << what << " is not transient for the main window";
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    const std::optional<WindowGeometry> owner = m_display.geometry(main);
    // Both are dereferenced below, so a window that has gone ends the check here.
    ASSERT_TRUE(frame && owner);
    const QPoint centre(frame->x + frame->width / 2, frame->y + frame->height / 2);
    const QPoint ownerCentre(owner->x + owner->width / 2, owner->y + owner->height / 2);
    // The allowed distance grows with the main window: at 800 by 600 it is 1400 / 8 = 175. Centres
    // 100 across and 60 down apart (160) pass, 120 and 60 (180) do not.
    EXPECT_LE((centre - ownerCentre).manhattanLength(), (owner->width + owner->height) / 8)
        << what << " opens at " << frame->x << "," << frame->y << ", away from the main window";
}

bool UserSession::startWindowManager()
{
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A home and configuration folder of its own keep the settings of whoever runs the tests from
    // changing how windows are placed. This needs the home, so SetUp must have run.
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/wm-config"));
    m_windowManager->setProcessEnvironment(environment);
    m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager->waitForStarted(kPatienceMs))
        return false;
    // Running once it names its check window on the root.
    return waitUntil([&] {
        Display* display = XOpenDisplay(nullptr);
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Success alone proves little, as a missing property also gives it, with no items. One
        // item means the property is set and has the window type.
        const bool running =
            XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
            items == 1;
        if (data)
            XFree(data);
        XCloseDisplay(display);
        return running;
    });
}

// Exchanges the current instance for the other, whose home is made on the first call; a second
// call changes back. The program left behind keeps running. The display, the window manager and
// the variables from setProgramEnvironment are not swapped and serve both instances.
void UserSession::switchInstance()
{
    if (!m_other.home)
        m_other.home = std::make_unique<test::TemporaryHome>();
    std::swap(m_home, m_other.home);
    std::swap(m_sessionBus, m_other.sessionBus);
    std::swap(m_sessionBusAddress, m_other.sessionBusAddress);
    std::swap(m_program, m_other.program);
    std::swap(m_standardError, m_other.standardError);
    // This process has the variable too; code here that looks it up must find the home that is now
    // current.
    qputenv("RURURERU_HOME", QFile::encodeName(home()));
}

// Success means the signal was sent, not that the program has acted on it, so a test still has to
// wait for the effect. The session bus must be running.
bool UserSession::sendScreenLocked()
{
    return QProcess::execute(QStringLiteral("dbus-send"),
                             {QStringLiteral("--bus=") + sessionBusAddress(), QStringLiteral("--type=signal"),
                              QStringLiteral("/org/freedesktop/ScreenSaver"),
                              QStringLiteral("org.freedesktop.ScreenSaver.ActiveChanged"),
                              QStringLiteral("boolean:true")}) == 0;
}

bool UserSession::startSessionBus()
{
    // The bus outlives a restart of the program, so a later start finds it running and keeps its
    // address.
    if (m_sessionBus && m_sessionBus->state() == QProcess::Running)
        return true;
    // The socket lies in the home, which gives two instances separate buses.
    const QString socket = home() + QStringLiteral("/session-bus");
    m_sessionBusAddress = QStringLiteral("unix:path=") + socket;
    m_sessionBus = std::make_unique<QProcess>();
    m_sessionBus->setStandardOutputFile(QProcess::nullDevice());
    // With --nofork the daemon stays the child process itself, so state() and kill() act on it.
    m_sessionBus->start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--nopidfile"), QStringLiteral("--address=") + m_sessionBusAddress});
    if (!m_sessionBus->waitForStarted(kPatienceMs))
        return false;
    // A started daemon may not be listening yet; the program is started after its socket has
    // appeared.
    return pollUntil([&] { return QFile::exists(socket); }, kPatienceMs);
}

// Settings are lines of the form key=value, appended to what the configuration file already holds
// before the program starts. True means the process started, not that it shows a window:
// mainWindow waits for that.
bool UserSession::start(const QStringList& settings)
{
    if (!settings.isEmpty()) {
        const QString folder = home() + QStringLiteral("/config/Rurureru");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/Rurureru.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        file.write("[General]\n" + settings.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    if (!startSessionBus())
        return false;
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBusAddress);
    environment.insert(QStringLiteral("RURURERU_HOME"), home());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Inserted last, so a test's variables win over those above: CloudUserSession replaces the bus
    // address this way.
    environment.insert(m_programEnvironment);
    m_program->setProcessEnvironment(environment);
    m_program->setProcessChannelMode(QProcess::SeparateChannels);
    m_program->setStandardOutputFile(QProcess::nullDevice());
    // RR_E2E_PROGRAM names another program to test in place of the built-in path.
    m_program->start(qEnvironmentVariable("RR_E2E_PROGRAM", QStringLiteral(RR_RURURERU)), {});
    return m_program->waitForStarted(kPatienceMs);
}

// Runs a second process on the same home and bus beside m_program, which stays untouched. The
// caller owns it, and destroying it while it runs kills it. Variables from setProgramEnvironment
// are not passed on.
std::unique_ptr<QProcess> UserSession::startAgain(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress());
    environment.insert(QStringLiteral("RURURERU_HOME"), home());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(qEnvironmentVariable("RR_E2E_PROGRAM", QStringLiteral(RR_RURURERU)), arguments);
    EXPECT_TRUE(process->waitForStarted(kPatienceMs));
    return process;
}

// Takes effect at the next start and stays for later ones; the same name given again replaces the
// value.
void UserSession::setProgramEnvironment(const QString& name, const QString& value)
{
    m_programEnvironment.insert(name, value);
}

// Keys go to the focused window, so the main window gets the focus first. False also when the
// program was not running, crashed or exited with a code other than 0.
bool UserSession::quit()
{
    if (!isRunning())
        return false;
    m_display.focus(mainWindow());
    key(QStringLiteral("ctrl+q"));
    return waitForExit();
}

bool UserSession::waitForExit(int timeoutMs)
{
    if (!m_program)
        return false;
    if (!pollUntil([this] { return !isRunning(); }, timeoutMs))
        return false;
    // Collects the last output now, because the next start replaces the QProcess that holds it.
    standardError();
    return m_program->exitStatus() == QProcess::NormalExit && m_program->exitCode() == 0;
}

bool UserSession::isRunning() const
{
    return m_program && m_program->state() != QProcess::NotRunning;
}

// -1 stands for a program that is still running, was not started or crashed.
int UserSession::exitCode() const
{
    if (isRunning() || !m_program || m_program->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_program->exitCode();
}

// Reading empties the process's buffer, so the text is gathered in m_standardError. Repeated calls
// return the whole output so far, earlier runs of this instance included.
QString UserSession::standardError()
{
    if (m_program)
        m_standardError += m_program->readAllStandardError();
    return QString::fromUtf8(m_standardError);
}

WindowId UserSession::largestWindowOf(qint64 processId, const QString& title)
{
    // Alerts carry the application's name too: of several windows, the largest.
    WindowId found = 0;
    // Below 0, so that a window with the right title but no known geometry, which counts as area
    // 0, can still be found.
    qint64 largest = -1;
    for (WindowId window : m_display.windowsOf(processId)) {
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        const qint64 area = frame ? qint64(frame->width) * frame->height : 0;
        if (m_display.title(window) == title && area > largest) {
            found = window;
            largest = area;
        }
    }
    return found;
}

WindowId UserSession::waitForWindow(const QString& title, int timeoutMs)
{
    WindowId found = 0;
    pollUntil(
        [&] {
            // A program that has ended will show no window: stop at once and return 0 instead of
            // using up the timeout.
            if (!isRunning())
                return true;
            found = largestWindowOf(m_program->processId(), title);
            return found != 0;
        },
        timeoutMs);
    return found;
}

bool UserSession::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return pollUntil(condition, timeoutMs);
}

bool UserSession::waitForNoWindow(const QString& title, int timeoutMs)
{
    return pollUntil([&] { return !windowTitles().contains(title); }, timeoutMs);
}

QStringList UserSession::windowTitles()
{
    QStringList titles;
    // No program reads as no windows, so waitForNoWindow also succeeds once the program has ended.
    if (!isRunning())
        return titles;
    for (WindowId window : m_display.windowsOf(m_program->processId()))
        titles.append(m_display.title(window));
    return titles;
}

WindowId UserSession::mainWindow(int timeoutMs)
{
    const WindowId window = waitForWindow(QStringLiteral("Rurureru"), timeoutMs);
    // Helpers call this before sending keys, which go to the focused window. Another window of the
    // program, such as a dialog, loses the focus here.
    if (window && m_display.focusedTopLevel() != window)
        m_display.focus(window);
    return window;
}

bool UserSession::key(const QString& combination)
{
    const bool known = m_display.key(combination);
    EXPECT_TRUE(known) << "no key for " << combination.toStdString();
    return known;
}

// The picture is taken before the keys, so a quick reaction is not missed. The change must reach
// 0.0005 of the window, 350 pixels at 1000 by 700, which a blinking caret does not; keys with a
// smaller effect give false.
bool UserSession::keysAndWait(const QStringList& combinations)
{
    const WindowId window = mainWindow();
    const QImage before = look(window);
    for (const QString& combination : combinations)
        key(combination);
    return waitForChange(window, before, 0.0005) && waitUntilSettled(window);
}

bool UserSession::type(const QString& text)
{
    const bool typed = m_display.type(text);
    EXPECT_TRUE(typed) << "cannot type " << text.toStdString();
    return typed;
}

void UserSession::click(WindowId window, int x, int y, int button)
{
    const std::optional<WindowGeometry> geometry = m_display.geometry(window);
    // Fails the test but returns from this helper alone; the caller goes on.
    ASSERT_TRUE(geometry.has_value());
    // From window to screen coordinates: 40, 47 in a window at 100, 50 is 140, 97 on the screen.
    m_display.click(geometry->x + x, geometry->y + y, button);
}

void UserSession::drag(WindowId window, const QPoint& from, const QPoint& to)
{
    const std::optional<WindowGeometry> geometry = m_display.geometry(window);
    ASSERT_TRUE(geometry.has_value());
    m_display.drag(geometry->x + from.x(), geometry->y + from.y(), geometry->x + to.x(),
                   geometry->y + to.y());
}

bool UserSession::waitForClipboard(const QString& expected, int timeoutMs)
{
    return waitForClipboard([&](const QString& text) { return text == expected; }, timeoutMs);
}

bool UserSession::waitForClipboard(const std::function<bool(const QString&)>& accepts, int timeoutMs)
{
    return pollUntil([&] { return accepts(m_display.clipboardText()); }, timeoutMs);
}

// The bounding box, in window coordinates, of the pixels that have exactly this colour. Separate
// patches give one box with the gap between them: pixels at 10, 10 and 50, 30 give 41 by 21. Empty
// when the colour is absent or the window has gone.
QRect UserSession::areaOfColour(WindowId window, QRgb colour, const QRect& within)
{
    const QImage image = look(window);
    // A null rectangle means the whole window.
    const QRect part = within.isNull() ? image.rect() : within.intersected(image.rect());
    QRect area;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = part.left(); x <= part.right(); ++x) {
            if (line[x] == colour)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Narrows the box of the highlight colour to the first row in it. The window is grabbed a second
// time here, so it should have settled before the call.
QRect UserSession::highlightedRow(WindowId window, const QRect& within)
{
    const QRect area = areaOfColour(window, kSelectedRowColour, within);
    if (area.isEmpty())
        return area;
    // A row's highlight spans the list: most of a line of it has the colour, whatever icons,
    // text or focus frame are painted over it (a focused list shades it a little from top to
    // bottom).
    const QImage image = look(window);
    const auto nearHighlight = [](QRgb pixel) {
        // The box was found by exact colour; the tolerance lets the shaded lines of the same row
        // count too.
        return std::abs(qRed(pixel) - qRed(kSelectedRowColour)) <= 8 &&
               std::abs(qGreen(pixel) - qGreen(kSelectedRowColour)) <= 20 &&
               std::abs(qBlue(pixel) - qBlue(kSelectedRowColour)) <= 24;
    };
    const auto highlighted = [&](int y) {
        int coloured = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            coloured += nearHighlight(image.pixel(x, y));
        // More than half the width must match: 101 pixels of 200.
        return coloured * 2 > area.width();
    };
    // Skips lines at the top that merely contain some of the colour.
    int top = area.top();
    while (top < area.bottom() && !highlighted(top))
        ++top;
    int bottom = top;
    while (bottom < area.bottom() && highlighted(bottom + 1))
        ++bottom;
    return QRect(area.left(), top, area.width(), bottom - top + 1);
}

// Clicks the middle of the bounding box, which may lie between two patches of the colour; narrow
// the search with a rectangle where that can happen.
bool UserSession::clickAreaOfColour(WindowId window, QRgb colour, const QRect& within)
{
    const QRect area = areaOfColour(window, colour, within);
    if (area.isEmpty())
        return false;
    click(window, area.center().x(), area.center().y());
    return true;
}

bool UserSession::chooseInFileDialog(const QString& title, const QString& path)
{
    const WindowId dialog = waitForWindow(title);
    if (!dialog)
        return false;
    m_display.focus(dialog);
    type(path);
    key(QStringLiteral("Return"));
    // The dialog's closing is the sign that the path was accepted.
    return waitForNoWindow(title);
}

// Walks through the first-run steps from the welcome to the vault. It needs a home without a
// vault, and returns false at the first step that does not appear in time.
bool UserSession::createVault(const QString& password)
{
    const WindowId window = mainWindow();
    if (!window || !waitUntilSettled(window))
        return false;
    // The welcome step: its one button.
    QImage before = look(window);
    if (!clickAreaOfColour(window, kDefaultButtonColour) || !waitForChange(window, before) ||
        !waitUntilSettled(window))
        return false;
    // The master password step starts in the password field.
    type(password);
    key(QStringLiteral("Tab"));
    type(password);
    // Each later step has its default button elsewhere: a step is shown once it has moved, which
    // a busy machine's stalled spinner cannot fake.
    const auto nextStepShown = [&](const QRect& previousButton) {
        // An empty area does not count as a new step, so a moment without the button's colour is
        // waited out.
        return pollUntil(
                   [&] {
                       const QRect button = areaOfColour(window, kDefaultButtonColour);
                       return !button.isEmpty() && button != previousButton;
                   },
                   kPatienceMs) &&
               waitUntilSettled(window);
    };
    // Remembered before Return, as the step may change as soon as the key arrives.
    QRect button = areaOfColour(window, kDefaultButtonColour);
    key(QStringLiteral("Return"));
    // The vault file must exist once the password step is done.
    if (!nextStepShown(button) || !QFile::exists(vaultPath()))
        return false;
    // Statistics: the switch has the focus, Continue is next.
    button = areaOfColour(window, kDefaultButtonColour);
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    if (!nextStepShown(button))
        return false;
    // The breach check: Not Now is next to the default button; then the vault.
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    return pollUntil([&] { return showsVault(window); }, kPatienceMs) && waitUntilSettled(window);
}

bool UserSession::showRecordNamed(const QString& name)
{
    mainWindow();
    key(QStringLiteral("ctrl+f"));
    type(name);
    // Return itself has to change the picture, which keysAndWait takes after the name was typed.
    return keysAndWait({QStringLiteral("Return")});
}

bool UserSession::unlock(const QString& password)
{
    const WindowId window = mainWindow();
    if (!window ||
        !pollUntil([&] { return !areaOfColour(window, kDefaultButtonColour).isEmpty(); }, kPatienceMs))
        return false;
    // Whatever an earlier attempt left in the field is replaced.
    key(QStringLiteral("ctrl+a"));
    type(password);
    // Taken after typing, so that the change waited for comes from Return and not from the
    // password field filling up.
    const QImage before = look(window);
    key(QStringLiteral("Return"));
    if (!waitForChange(window, before, 0.0001))
        return false;
    // Either the vault's rows, or the lock screen's error with its Login button enabled again.
    bool unlocked = false;
    // The error counts as an answer too, so a refused password does not cost the whole timeout.
    pollUntil(
        [&] {
            unlocked = showsVault(window);
            return unlocked || (!areaOfColour(window, kErrorTextColour).isEmpty() &&
                                !areaOfColour(window, kDefaultButtonColour).isEmpty());
        },
        kPatienceMs);
    // Asks again on the settled window, in case the vault appeared after the polling ended.
    return waitUntilSettled(window) && (unlocked || showsVault(window));
}

// The part is in window coordinates and clipped to the window. For a window of 800 by 600 at 100,
// 50, the part 700, 0 of 200 by 100 becomes 100 by 100 at 800, 50 on the screen. A null image
// means that the window has gone or the part lies outside it.
QImage UserSession::look(WindowId window, const QRect& part)
{
    std::optional<WindowGeometry> geometry = m_display.geometry(window);
    if (geometry && !part.isNull()) {
        const QRect area = part.intersected(QRect(0, 0, geometry->width, geometry->height));
        geometry =
            WindowGeometry{geometry->x + area.x(), geometry->y + area.y(), area.width(), area.height()};
    }
    return geometry && geometry->width > 0 && geometry->height > 0 ? m_display.grab(geometry) : QImage();
}

// The right half below the top tenth: at 1000 by 700 it starts at 500, 70 and is 500 by 630.
// Fractions let it follow the window's size.
QRect UserSession::detailPane(WindowId window)
{
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    return frame ? QRect(frame->width / 2, frame->height / 10, frame->width / 2, frame->height * 9 / 10)
                 : QRect();
}

// The shortcut and the name go to whichever window has the focus; showRecordNamed focuses the main
// window first.
bool UserSession::findEntry(const QString& name)
{
    key(QStringLiteral("ctrl+f"));
    type(name);
    return keysAndWait({QStringLiteral("Return")});
}

// The detail pane cut off at three tenths of the window's height: at 1000 by 700 its top moves
// from 70 to 210.
QRect UserSession::fieldsArea(WindowId window)
{
    const QRect pane = detailPane(window);
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    // Below the name also while the getting-started banner of a new vault pushes it down.
    return frame ? pane.adjusted(0, frame->height * 3 / 10 - pane.top(), 0, 0) : QRect();
}

QRect UserSession::entryList(WindowId window)
{
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    return frame ? QRect(frame->width / 5, frame->height / 10, frame->width * 3 / 10, frame->height * 8 / 10)
                 : QRect();
}

QRect UserSession::sourceList(WindowId window)
{
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    return frame ? QRect(0, 0, frame->width / 5, frame->height) : QRect();
}

// Tells the vault from the lock screen by a selected row in the left fifth of the window, so it
// needs a category to be selected.
bool UserSession::showsVault(WindowId window)
{
    return !areaOfColour(window, kSelectedRowColour, sourceList(window)).isEmpty();
}

// Compares with the given picture, not with the previous look, so slow changes add up, but one
// that is reverted between two looks is missed.
bool UserSession::waitForChange(WindowId window, const QImage& before, double fraction, int timeoutMs)
{
    return pollUntil([&] { return difference(look(window), before) >= fraction; }, timeoutMs);
}

// Takes about 300 ms at the least, as three quiet looks are needed 150 ms apart. A window that has
// gone also counts as settled: two null images differ by 1 pixel.
bool UserSession::waitUntilSettled(WindowId window, int timeoutMs)
{
    QImage previous = look(window);
    int quietLooks = 0;
    // Three looks in a row within a caret's worth of difference.
    return pollUntil(
        [&] {
            const QImage now = look(window);
            // A text caret is about 1 by 20 pixels; a spinner's turn changes far more.
            quietLooks = differingPixels(now, previous) <= 40 ? quietLooks + 1 : 0;
            // Replaced after noisy looks too, so that quiet is measured against the latest
            // picture.
            previous = now;
            return quietLooks >= 3;
        },
        timeoutMs, 150);
}

// The file name joins the test's name and the given one, so the same name used twice in a test
// keeps the later picture.
QString UserSession::screenshot(const QString& name)
{
    const QString folder = test::artifactDirectory() + QStringLiteral("/e2e");
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, m_testName, name);
    m_display.grab().save(path);
    return path;
}

QString UserSession::vaultPath() const
{
    return QVDatabaseLocation::databasePath();
}

QByteArray pngOfColour(QColor colour)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image is written through the buffer straight into bytes, which needs it open for
    // writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The assertions return from this helper alone; a caller that must not go on has to check for a
// fatal failure itself.
void UserSession::addEntry(const QString& name)
{
    const WindowId window = mainWindow();
    const QRect selected = areaOfColour(window, kSelectedRowColour, sourceList(window));
    ASSERT_FALSE(selected.isEmpty()) << "no category is selected";
    // A new vault lists Notes, then Passwords.
    click(window, selected.center().x(), selected.center().y());
    // One step down from the selected category reaches Passwords when Notes is the one selected.
    ASSERT_TRUE(keysAndWait({QStringLiteral("Down")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+n")}));
    const QImage unnamed = look(window);
    type(name);
    // A short name changes few pixels, hence a lower bar than in keysAndWait: 70 pixels at 1000 by
    // 700.
    ASSERT_TRUE(waitForChange(window, unnamed, 0.0001)) << "the name did not show";
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
}

bool UserSession::listShowsEntry(const QString& name)
{
    const WindowId window = mainWindow();
    const QImage before = look(window);
    key(QStringLiteral("ctrl+f"));
    // At 1000 by 700 this is 7 pixels, so a caret appearing in the search field is enough.
    if (!waitForChange(window, before, 0.00001))
        return false;
    // Replaces what an earlier search left in the field.
    key(QStringLiteral("ctrl+a"));
    type(name);
    key(QStringLiteral("Return"));
    waitUntilSettled(window);
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    // Starts 5 pixels right of the source list, so that list's own selected row is not taken for a
    // result. At 1000 by 700 it is 250 by 350 at 205, 116.
    const QRect entryList =
        frame ? QRect(frame->width / 5 + 5, frame->height / 6, frame->width / 4, frame->height / 2) : QRect();
    // Decided before the search is cleared, as clearing brings back rows that say nothing about
    // this name.
    const bool listed = !areaOfColour(window, kSelectedRowColour, entryList).isEmpty();
    // A cleared search ends it: the lists show what they showed before.
    key(QStringLiteral("ctrl+f"));
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    key(QStringLiteral("Return"));
    waitUntil([&] { return showsVault(window); }, 10000);
    waitUntilSettled(window);
    return listed;
}

} // namespace rr::e2e

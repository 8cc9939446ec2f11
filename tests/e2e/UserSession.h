#pragma once

// End-to-end tests: the real Rurureru of this build, on the test run's X server and private
// session bus, driven only through X input and checked by what a user would see.
//
// Adding a path: derive a TEST_F from UserSession (one program, one private RURURERU_HOME per
// test), start() the program, createVault() or unlock() to reach the main window, then act with
// key()/type()/click() and check with waitForClipboard(), windowTitles(), waitForExit() or the
// vault's records (VaultReader) after quit(). Wait for what the user would see, never for a
// fixed time: the machine may be loaded. A failing test leaves a screenshot in the build's
// artifacts/e2e folder. Tests here share one display's focus and clipboard, so CMake runs
// them one at a time (resource lock "x11-input"); any other test sending X input should take
// the same lock.

#include "tests/e2e/XDisplay.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace rr::e2e {

// Generous: a sanitizer build on a machine shared with other builds.
constexpr int kPatienceMs = 60000;

// Colours the program paints: its default (blue) buttons, and the highlight of selected rows
// (selected text has it too, so the vault is told by a selected category: showsVault()).
constexpr QRgb kDefaultButtonColour = 0xff1f6fe5;
constexpr QRgb kSelectedRowColour = 0xff308cc6;
// The ring around the list, table or tab bar that has the keyboard focus.
constexpr QRgb kFocusRingColour = 0xff7ea8f0;
// The lock screen's "Invalid password" text.
constexpr QRgb kErrorTextColour = 0xffd0342c;

class UserSession : public ::testing::Test {
  public:
    // A screenshot and the open windows, once per test, at its first failure.
    void recordFailure();

  protected:
    void SetUp() override;
    void TearDown() override;

    // Another start of the program on the same home, display and bus, as the desktop starts it
    // for an opened file or link; it hands the arguments to the running one and ends.
    std::unique_ptr<QProcess> startAgain(const QStringList& arguments);
    // The program, started as a user would, on the vault under this test's home (this build's,
    // or the one RR_E2E_PROGRAM names: a release build, tried the same way).
    // Settings given here are written to its settings file first (key=value lines).
    bool start(const QStringList& settings = {});
    // A variable of the program's environment from the next start() on (the desktop it finds).
    void setProgramEnvironment(const QString& name, const QString& value);
    // Ctrl+Q, then the process must end on its own with status 0.
    bool quit();
    bool waitForExit(int timeoutMs = kPatienceMs);
    bool isRunning() const;
    // The status the program ended with (-1 while it runs or when it crashed).
    int exitCode() const;
    // The program's process id, 0 when it is not running.
    qint64 programId() const { return m_program ? m_program->processId() : 0; }
    // What the program printed on standard error so far.
    QString standardError();

    // First-run setup with this master password, up to the unlocked main window.
    bool createVault(const QString& password);
    // The rest of it from the master password step, shown and focused.
    bool finishSetupFromPasswordStep(const QString& password);
    // The record found by searching for its name, shown in the detail pane.
    bool showRecordNamed(const QString& name);
    // The lock screen's password, up to the unlocked main window.
    bool unlock(const QString& password);

    // The program's main window ("Rurureru"), focused.
    WindowId mainWindow(int timeoutMs = kPatienceMs);
    WindowId waitForWindow(const QString& title, int timeoutMs = kPatienceMs);
    // Of that process's windows with that title the largest, as they are now; 0 for none.
    WindowId largestWindowOf(qint64 processId, const QString& title);
    bool waitForNoWindow(const QString& title, int timeoutMs = kPatienceMs);
    // Until the condition holds, looking again every tenth of a second.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kPatienceMs);
    QStringList windowTitles();

    bool key(const QString& combination);
    // Presses the keys in the main window and waits until it shows what they did and settles.
    bool keysAndWait(const QStringList& combinations);
    bool type(const QString& text);
    // A file dialog of that title: the whole path typed into its name field, then Return; true
    // once it closed.
    bool chooseInFileDialog(const QString& title, const QString& path);
    // At a point of the window, in its own coordinates.
    void click(WindowId window, int x, int y, int button = 1);
    // From one point of the window to another, in its own coordinates, the left button held.
    void drag(WindowId window, const QPoint& from, const QPoint& to);

    // Waits until the clipboard holds expected (an empty string: until nobody holds it).
    bool waitForClipboard(const QString& expected, int timeoutMs = kPatienceMs);
    bool waitForClipboard(const std::function<bool(const QString&)>& accepts, int timeoutMs = kPatienceMs);
    QString clipboardText() { return m_display.clipboardText(); }
    QStringList clipboardTargets() { return m_display.clipboardTargets(); }

    // Where the window shows pixels of that colour (empty when nowhere): the program's blue
    // default button, the highlight of selected rows.
    // Within a part of the window, in its own coordinates (all of it when none is given).
    QRect areaOfColour(WindowId window, QRgb colour, const QRect& within = {});
    bool clickAreaOfColour(WindowId window, QRgb colour, const QRect& within = {});
    // The topmost highlighted row within the part: the first band of the selection's colour
    // across the part (other things below may share the colour).
    QRect highlightedRow(WindowId window, const QRect& within);

    // A new entry of the Passwords category (a new vault's second) named by typing, edit mode left.
    void addEntry(const QString& name);
    // Searched for by name, the entry is among the results; the search is cleared again.
    bool listShowsEntry(const QString& name);

    // The entry of that name, found with the search field and shown in the detail pane.
    bool findEntry(const QString& name);

    // The unlocked vault: a category selected in the source list, the window's left fifth.
    bool showsVault(WindowId window);
    QRect sourceList(WindowId window);
    // The right half below the toolbar: the detail pane.
    QRect detailPane(WindowId window);
    // The detail pane below the record's name (whose focus frame in edit mode has the
    // selection's colour): the fields.
    QRect fieldsArea(WindowId window);
    // Between the source list and the detail pane.
    QRect entryList(WindowId window);

    // An alert or sheet of the program over that window (they carry the program's name too);
    // 0 when none came.
    WindowId alertOver(WindowId window);
    // Transient for the main window, and its centre near the main window's.
    void expectPlacedOn(WindowId window, WindowId main, const char* what);

    // The window (or a part of it, in its own coordinates) as it looks now, and waits on how it looks.
    QImage look(WindowId window, const QRect& part = {});
    // Until at least fraction of the window's pixels differ from before.
    bool waitForChange(WindowId window, const QImage& before, double fraction = 0.02,
                       int timeoutMs = kPatienceMs);
    // Until the window stops changing (a blinking caret does not count).
    bool waitUntilSettled(WindowId window, int timeoutMs = kPatienceMs);

    // The whole screen as a PNG in the artifacts folder; answers its path.
    QString screenshot(const QString& name);

    // A second program beside the first, with a home and a session bus of its own: after this
    // every call acts on the other one, and RURURERU_HOME names its home. Calling it again
    // switches back.
    void switchInstance();

    QString home() const { return m_home->path(); }
    // What the desktop's screen saver says on the program's bus when the screen locks.
    bool sendScreenLocked();
    // The address of the session bus the program runs on; started by start(), or before it for
    // services the program is to find there.
    QString sessionBusAddress() const { return m_sessionBusAddress; }
    bool startSessionBus();
    // openbox on the test's display, until the test ends: windows get frames, focus follows the
    // window manager's rules and Alt+F4 closes a window.
    bool startWindowManager();
    QString vaultPath() const;

    XDisplay m_display;

  private:
    // The program's own session bus (startSessionBus): other tests emit screen-lock and login
    // signals on the shared one, and the program would lock on them.
    void stopInstance();

  private:
    std::unique_ptr<test::TemporaryHome> m_home;
    std::unique_ptr<QProcess> m_sessionBus;
    QString m_sessionBusAddress;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<QProcess> m_windowManager;
    QProcessEnvironment m_programEnvironment;
    QByteArray m_standardError;
    // The instance not being acted on, once switchInstance() made one.
    struct Instance {
        std::unique_ptr<test::TemporaryHome> home;
        std::unique_ptr<QProcess> sessionBus;
        QString sessionBusAddress;
        std::unique_ptr<QProcess> program;
        QByteArray standardError;
    };
    Instance m_other;
    bool m_failureRecorded = false;
    QString m_testName;
};

// A PNG file's contents: a 400 x 300 picture of one colour.
QByteArray pngOfColour(QColor colour);

// How many pixels differ between two images of the same size (all when the sizes differ).
qint64 differingPixels(const QImage& a, const QImage& b);
// The same as a fraction of the image.
double difference(const QImage& a, const QImage& b);

} // namespace rr::e2e

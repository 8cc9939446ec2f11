// The program the password-change crash test starts: it unlocks the vault of RURURERU_HOME as a
// login does, changes the master password through the sheet, and kills itself at the point named
// on its command line. Arguments: old password, new password, kill point ("none", "write:N" for
// the N-th page written after the change began, or an engine step: copied, synced, renamed,
// reopened).
#include "app/AppDelegate.h"
#include "app/QKDocument.h"
#include "app/QKPasswordResetController.h"
#include "frameworks/VeilDB/VeilTesting.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "mainwindow/EditWindowController.h"
#include "platform/linux/ScreenLockObserver.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

using rr::veildb::testing::RewriteStep;

// Runs the event loop while it waits, so that timers and queued calls can bring the condition
// about. The condition is tested before the time, so one that already holds succeeds at once.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void say(const char* line)
{
    std::printf("%s\n", line);
    // Output to a pipe is buffered, and SIGKILL discards what is still in the buffer. Without the
    // flush the parent might never see a line printed before the kill.
    std::fflush(stdout);
}

// SIGKILL cannot be caught, so no destructor or exit handler runs, much as in a real crash. "none"
// and unknown names match neither form and arm nothing.
void armKillPoint(const QString& point)
{
    if (point.startsWith(QLatin1String("write:"))) {
        // Static because the hook goes on using it after this function returns, and atomic so that
        // writes from several threads are counted correctly. For "write:3" it starts at 3, drops
        // to 2, 1 and 0, and the third write kills. Starting from 0 it goes to -1 and does not
        // kill.
        static std::atomic_int remaining = point.mid(6).toInt();
        rr::veildb::testing::setPageWriteHook([] {
            if (--remaining == 0)
                std::raise(SIGKILL);
        });
        return;
    }
    const QStringList steps{QStringLiteral("copied"), QStringLiteral("synced"), QStringLiteral("renamed"),
                            QStringLiteral("reopened")};
    // The position is compared with the enumerator's number, so this list has to keep the order of
    // RewriteStep: "renamed" gives 2.
    const int step = int(steps.indexOf(point));
    if (step < 0)
        return;
    rr::veildb::testing::setRewriteStepHook([step](RewriteStep reached) {
        if (int(reached) == step)
            std::raise(SIGKILL);
    });
}

} // namespace

// The exit code tells the parent how far it came: 2 for wrong arguments, 3 when the vault did not
// open, 4 when it stayed locked, 5 when the change did not finish, 0 for success.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Five counts the program's own name; the fourth real argument is the key derivation's
    // iteration count.
    if (arguments.size() != 5)
        return 2;
    const QString oldPassword = arguments.at(1);
    const QString newPassword = arguments.at(2);
    rr::veildb::testing::allowCheapKeyDerivation();
    rr::QKDocument::setKdfIterations(arguments.at(4).toUInt());

    rr::AppDelegate::setupDefaults();
    rr::AppDelegate delegate;
    // No connection is registered under this name, so the observer is not tied to a real bus.
    delegate.setScreenLockObserver(new rr::ScreenLockObserver(
        QDBusConnection(QStringLiteral("rr-no-bus")), QDBusConnection(QStringLiteral("rr-no-bus")), {}));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    rr::QKDocument* document = delegate.vaultDocument();
    if (!document || !document->veilDBManager().openRurureruDatabaseWithPassword(
                         rr::SecureString::fromQString(oldPassword)))
        return 3;
    document->editWindowController()->showContentView();
    if (!waitFor([&] { return !delegate.isLocked(); }))
        return 4;
    say("unlocked");

    // Armed after the login, so that page writes made while unlocking do not count towards N.
    armKillPoint(arguments.at(3));
    document->changePassword();
    rr::QKPasswordResetController* sheet = document->passwordResetController();
    sheet->oldPasswordField()->setText(oldPassword);
    sheet->changePasswordField()->setText(newPassword);
    sheet->verifyPasswordField()->setText(newPassword);
    sheet->changePassword();
    const rr::SecureString expected = rr::SecureString::fromQString(newPassword);
    rr::VeilDBManager& manager = document->veilDBManager();
    // A change that failed could also end with no rekey underway and the sheet closed. The cached
    // password equals the new one just when the change took effect.
    if (!waitFor([&] {
            return !sheet->isRekeyUnderway() && !sheet->sheet()->isVisible() &&
                   manager.cachedPassword() == expected;
        }))
        return 5;
    say("changed");
    document->veilDBManager().reallyCloseDatabase();
    return 0;
}

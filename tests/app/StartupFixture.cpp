/*
 * Gives a test a program start of its own and tears it down again. The constructor prepares
 * process-wide settings and builds a delegate, launch() runs the delegate's two start-up stages,
 * and only then can createDatabase() work, because it needs the document. The log capture is
 * separate: it installs itself as the log sink for its lifetime and counts lines under a mutex.
 */
#include "tests/app/StartupFixture.h"

#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/ScreenLockObserver.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace rr::test {

// Members are initialized before this body runs, so the home, alert script and termination
// recorder are in place when the delegate is built.
StartupFixture::StartupFixture()
{
    UserDefaults::resetForTesting();
    veildb::testing::allowCheapKeyDerivation();
    QKDocument::setKdfIterations(kIterations);
    AppDelegate::setupDefaults();
    delegate = std::make_unique<AppDelegate>();
    // Tests beside this one send screen-saver signals on the shared private bus; a delegate of
    // a test hears a screen lock only when the test gives it the bus itself.
    delegate->setScreenLockObserver(new ScreenLockObserver(QDBusConnection(QStringLiteral("rr-test-no-bus")),
                                                           QDBusConnection(QStringLiteral("rr-test-no-bus")),
                                                           {}));
}

StartupFixture::~StartupFixture()
{
    // The manager is shared by the whole process, so an open database would outlive this fixture.
    VeilDBManager::sharedManager().reallyCloseDatabase();
    delegate.reset();
    UserDefaults::resetForTesting();
}

void StartupFixture::launch()
{
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
}

QKDocument* StartupFixture::document() const
{
    return delegate->vaultDocument();
}

QString StartupFixture::packagePath() const
{
    return delegate->documentPath() + QLatin1Char('/') + QVDatabaseLocation::filename();
}

void StartupFixture::createDatabase(const QString& password)
{
    ASSERT_NE(document(), nullptr);
    VeilDBManager& manager = document()->veilDBManager();
    Error error;
    ASSERT_TRUE(manager.createRurureruDatabaseWithPassword(secret(password), &error))
        << error.fullText().toStdString();
    ASSERT_TRUE(document()->saveDocument());
}

LogCapture::LogCapture()
{
    setLogSink([this](const QString& line) {
        std::lock_guard lock(mutex);
        lines << line;
    });
}

LogCapture::~LogCapture()
{
    // The sink holds this object's address, so it is removed before the mutex and list are
    // destroyed.
    setLogSink(nullptr);
}

int LogCapture::count(const QString& line)
{
    std::lock_guard lock(mutex);
    return int(lines.count(line));
}

void StartupFixture::createAndUnlock(const QString& password)
{
    launch();
    createDatabase(password);
    VeilDBManager& manager = VeilDBManager::sharedManager();
    // Creation goes through the same manager; closing here makes the next call a real open with
    // the password.
    manager.reallyCloseDatabase();
    ASSERT_TRUE(manager.openRurureruDatabaseWithPassword(secret(password)));
    document()->editWindowController()->showContentView();
    ASSERT_TRUE(waitUntil([&] { return !delegate->isLocked(); }));
    ASSERT_TRUE(manager.hasCachedPassword());
}

} // namespace rr::test

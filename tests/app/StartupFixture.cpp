#include "tests/app/StartupFixture.h"

#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace rr::test {

namespace {

// The shared database manager is a function-local static whose destructor uses the main
// thread's queue bookkeeping after thread-local destruction. Registered after the manager
// exists, this runs before that destructor and ends the test process with its result (each
// fixture closes the vault itself).
void leaveBeforeStaticDestruction()
{
    std::fflush(nullptr);
    std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
}

} // namespace

StartupFixture::StartupFixture()
{
    VeilDBManager::sharedManager();
    static const bool registered = std::atexit(leaveBeforeStaticDestruction) == 0;
    (void)registered;
    UserDefaults::resetForTesting();
    QKDocument::setKdfIterations(kIterations);
    AppDelegate::setupDefaults();
    delegate = std::make_unique<AppDelegate>();
}

StartupFixture::~StartupFixture()
{
    VeilDBManager::sharedManager().reallyCloseDatabase();
    delegate.reset();
    UserDefaults::resetForTesting();
}

void StartupFixture::launch()
{
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
}

QKDocument* StartupFixture::document() const { return delegate->vaultDocument(); }

QString StartupFixture::packagePath() const
{
    return delegate->documentPath() + QLatin1Char('/') + QVDatabaseLocation::filename();
}

void StartupFixture::createDatabase(const QString& password)
{
    ASSERT_NE(document(), nullptr);
    VeilDBManager& manager = document()->veilDBManager();
    ASSERT_TRUE(manager.createRurureruDatabaseWithPassword(secret(password))) << manager.lastError().fullText().toStdString();
    ASSERT_TRUE(document()->saveDocument());
}

} // namespace rr::test

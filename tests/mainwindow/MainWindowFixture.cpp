/*
 * Creates a real vault in a temporary home and puts a main window over it, with the fake standing
 * in for the document. The manager calls back into the fake to install or migrate the schema, and
 * the window reports its login there. DataModel's manager is set through a static call, so two
 * fixtures alive at once would displace each other.
 */
#include "tests/mainwindow/MainWindowFixture.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "mainwindow/QKLoginView.h"
#include "uikit/QKMaskToggleView.h"

#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace rr::test {

const char* const FakeVaultDocument::kPassword = "correct horse battery";

FakeVaultDocument::FakeVaultDocument()
{
    manager.setDatabasePath(home.path() + QStringLiteral("/Vault.skein/skein.db"));
    veildb::testing::allowCheapKeyDerivation();
    manager.setKdfIterations(kIterations);
    // Must be set before createVault, whose new database gets its schema and initial data through
    // didCreateDatabase.
    manager.setDelegate(this);
    DataModel::setManager(&manager);
}

FakeVaultDocument::~FakeVaultDocument()
{
    // Closed while the delegate still exists; DataModel then lets go of the pointer before the
    // manager member is destroyed.
    manager.reallyCloseDatabase();
    DataModel::setManager(nullptr);
}

void FakeVaultDocument::createVault()
{
    // A failed ASSERT leaves only this function, so the constructor that called it still goes on
    // to build the window.
    ASSERT_TRUE(manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8(kPassword)));
    auto category = DMCategory::create(QStringLiteral("Banking"));
    category->save();
    for (const auto& [name, password] :
         {std::pair{"Savings", "s3cret-one"}, std::pair{"Current account", "s3cret-two"}}) {
        auto entry = DMEntry::create();
        entry->setName(QString::fromUtf8(name));
        entry->setCategory(category);
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Username")), QStringLiteral("jo")));
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Password")), QString::fromUtf8(password)));
        entry->save();
    }
    // Closed again so that the window starts locked and a login has to open the file itself.
    manager.reallyCloseDatabase();
}

void FakeVaultDocument::loginComplete(EditWindowController* controller)
{
    window = controller;
    ++loginCompletions;
    unlockedAtLoginComplete = manager.isDatabaseUnlocked();
}

void FakeVaultDocument::didOpenDatabase(VeilDBManager& opened)
{
    SkeinSchemaManager(opened).migrate();
}

void FakeVaultDocument::didCreateDatabase(VeilDBManager& created)
{
    SkeinSchemaManager schema(created);
    schema.migrate();
    schema.installInitialData();
}

MainWindowUnderTest::MainWindowUnderTest()
{
    // The vault must be complete before the window exists, and the delegate set before the window
    // is shown.
    document.createVault();
    controller = std::make_unique<EditWindowController>();
    controller->setLoginDelegate(&document);
    controller->window()->resize(1000, 640);
    controller->showWindow();
}

MainWindowUnderTest::~MainWindowUnderTest()
{
    // The window goes first, while the document it was given as login delegate is still alive.
    controller.reset();
}

void MainWindowUnderTest::loginWith(const QString& password)
{
    controller->activeMasterPasswordField()->setText(password);
    controller->login();
    // Polls until the controller reports no login in progress. A timeout marks the test as failed,
    // but the caller carries on.
    ASSERT_TRUE(waitUntil([&] { return !controller->loggingIn(); }, 20000));
}

} // namespace rr::test

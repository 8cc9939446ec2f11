/*
 * Takes a vault from launch to an unlocked main window, and gives tests direct ways to add and
 * count its records. open() has to succeed first, because the document's manager and the data
 * model are used without further checks. recordCountWith() stands apart: it opens a vault file
 * through its own manager.
 */
#include "tests/app/UnlockedVault.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "mainwindow/EditWindowController.h"

#include <gtest/gtest.h>

namespace rr::test {

UnlockedVault::~UnlockedVault()
{
    // This body runs before the members are destroyed, so pending store work ends while the
    // application still exists.
    QVAutoFillStore::setupSharedStoreWithCompletion([](QVAutoFillStore* store) { store->waitUntilIdle(); });
    QVSession::sharedSession().setEngine(nullptr);
}

void UnlockedVault::open(const QString& password)
{
    startup.launch();
    ASSERT_NO_FATAL_FAILURE(startup.createDatabase(password));
    // Closed and opened again by password, so that tests begin from a login and not from the
    // creation.
    manager().reallyCloseDatabase();
    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(password)));
    document()->editWindowController()->showContentView();
    ASSERT_TRUE(waitUntil([&] { return !startup.delegate->isLocked(); }));
}

QString UnlockedVault::addEntry(const QString& name)
{
    auto entry = DMEntry::create();
    entry->setName(name);
    entry->addFieldObject(
        DMField::create(DMType::typeWithName(QStringLiteral("Username")), QStringLiteral("jo")));
    entry->save();
    return entry->key();
}

DMTypePtr UnlockedVault::websiteType()
{
    // Made on first use and kept, so repeated calls add no second type.
    if (!m_website) {
        m_website = DMType::create(QStringLiteral("Website"), DMModeURLMode);
        m_website->save();
    }
    return m_website;
}

int UnlockedVault::recordCount() const
{
    return manager().getScalar(QStringLiteral("SELECT COUNT(*) FROM entries;")).toInt();
}

int UnlockedVault::recordCountWith(const QString& databasePath, const QString& password)
{
    VeilDBManager other(QUrl::fromLocalFile(databasePath));
    // Another iteration count derives another key, and even the right password would then give -1.
    other.setKdfIterations(StartupFixture::kIterations);
    if (!other.openRurureruDatabaseWithPassword(StartupFixture::secret(password)))
        return -1;
    const int count = other.getScalar(QStringLiteral("SELECT COUNT(*) FROM entries;")).toInt();
    other.reallyCloseDatabase();
    return count;
}

QStringList entryFieldValues(const QString& entryKey)
{
    QStringList values;
    DMEntryPtr entry = DMEntry::entryWithKey(entryKey);
    if (!entry)
        return values;
    entry->loadAssociations();
    for (const DMFieldPtr& field : entry->fields())
        values << field->value();
    return values;
}

void settle(int ms)
{
    // The condition is never true, so the wait lasts its full time.
    waitUntil([] { return false; }, ms);
}

} // namespace rr::test

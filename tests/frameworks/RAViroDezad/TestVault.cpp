/*
 * Builds a throwaway vault and acts as the delegate the manager calls back during create and open.
 * Path, key-derivation cost and delegate are set before the file is created, because creation
 * itself calls didCreateDatabase, which installs schema and initial data. Records find their
 * database through the manager registered with DataModel, so one vault at a time is current.
 */
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <gtest/gtest.h>

namespace rr::test {

// With create false no file is made, so a derived class can set its own password and create the
// vault itself. During this constructor its overrides would not be called yet.
TestVault::TestVault(bool create)
{
    manager.setDatabasePath(home.path() + QStringLiteral("/Vault.skein/skein.db"));
    veildb::testing::allowCheapKeyDerivation();
    manager.setKdfIterations(kIterations);
    manager.setDelegate(this);
    DataModel::setManager(&manager);
    if (create) {
        EXPECT_TRUE(manager.createRurureruDatabaseWithPassword(password));
    }
}

TestVault::~TestVault()
{
    // Closes while the delegate still exists, then clears the shared pointer so that records do
    // not keep one to a destroyed manager.
    manager.reallyCloseDatabase();
    DataModel::setManager(nullptr);
}

bool TestVault::reopen()
{
    // This close also forgets the cached password, so the open has to work from the given one.
    manager.reallyCloseDatabase();
    return manager.openRurureruDatabaseWithPassword(password);
}

void TestVault::didOpenDatabase(VeilDBManager& opened)
{
    SkeinSchemaManager(opened).migrate();
}

void TestVault::didCreateDatabase(VeilDBManager& created)
{
    SkeinSchemaManager schema(created);
    schema.migrate();
    schema.installInitialData();
}

DMEntryPtr TestVault::addEntry(const QString& name, const DMCategoryPtr& category,
                               const QList<QPair<QString, QString>>& labelsAndValues, bool favorite)
{
    auto entry = DMEntry::create();
    entry->setName(name);
    entry->setCategory(category);
    entry->setIs_favorite(favorite);
    for (const auto& [label, value] : labelsAndValues)
        entry->addFieldObject(DMField::create(DMType::typeWithName(label), value));
    entry->save();
    return entry;
}

QStringList names(const QList<DMEntryPtr>& entries)
{
    QStringList result;
    for (const auto& entry : entries)
        result << entry->name();
    return result;
}

} // namespace rr::test

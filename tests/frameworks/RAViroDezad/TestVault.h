#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "tests/support/TestSupport.h"

#include <QList>

namespace rr::test {

// A new vault in a private home with a low key-derivation cost, set up as the vault document
// sets one up (schema on create and open, initial data on create), and used by the records.
class TestVault : public VeilDBManagerDelegate {
  public:
    static constexpr std::uint32_t kIterations = 1000;

    explicit TestVault(bool create = true);
    ~TestVault() override;

    QString path() const { return manager.databasePath(); }
    bool reopen();

    void didOpenDatabase(VeilDBManager& opened) override;
    void didCreateDatabase(VeilDBManager& created) override;
    void didEncounterDatabaseError(const Error& error) override { errors.append(error); }

    // An entry with fields of the built-in labels, saved.
    DMEntryPtr addEntry(const QString& name, const DMCategoryPtr& category,
                        const QList<QPair<QString, QString>>& labelsAndValues, bool favorite = false);

    TemporaryHome home;
    VeilDBManager manager;
    SecureString password = SecureString::fromUtf8("correct horse battery");
    QList<Error> errors;
};

// The entries' names, in list order.
QStringList names(const QList<DMEntryPtr>& entries);

} // namespace rr::test

#pragma once

#include "tests/app/HeldEngine.h"
#include "tests/app/StartupFixture.h"

#include "frameworks/RAViroDezad/DMType.h"

#include <QStringList>
#include <memory>

namespace rr::test {

// A launched application with a new vault, unlocked as a login unlocks it, its main window
// showing the content.
class UnlockedVault {
  public:
    ~UnlockedVault();

    void open(const QString& password);
    QKDocument* document() const { return startup.document(); }
    VeilDBManager& manager() const { return document()->veilDBManager(); }
    QString databasePath() const { return manager().databasePath(); }

    // An entry with a user name, saved; answers its key.
    QString addEntry(const QString& name);
    DMTypePtr websiteType();
    int recordCount() const;
    // The records a password finds in the vault file, through a manager of its own; -1 when the
    // password does not open it.
    static int recordCountWith(const QString& databasePath, const QString& password);

    StartupFixture startup;

  private:
    DMTypePtr m_website;
};

// The values of an entry's fields, in order; none for an entry that is not there.
QStringList entryFieldValues(const QString& entryKey);

// Runs the event loop long enough for something that should not happen.
void settle(int ms = 200);

} // namespace rr::test

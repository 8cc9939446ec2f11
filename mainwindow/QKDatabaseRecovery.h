#pragma once

#include "platform/foundation/SecureBytes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace rr {

class VeilDBManager;

// Rebuilds a damaged vault: its categories, entries, fields and labels are copied into a newly
// created database, which then takes the vault's place; the damaged file is kept beside it as
// "skein-corrupt.db". Every step can be undone: when a file cannot be moved, the original is
// back under its own name and the new database is removed.
class QKDatabaseRecovery {
  public:
    enum class Result { Recovered, WrongPassword, DatabaseFailed, FileSwapFailed };
    struct Outcome {
        Result result = Result::DatabaseFailed;
        // For the alert: what happened and why.
        QString message;
        QString informativeText;
    };
    // Moves a file over another one (replacing it); answers NO with a reason.
    using MoveItem = std::function<bool(const QString& from, const QString& to, QString* reason)>;

    static const QStringList& recoveredTables();

    explicit QKDatabaseRecovery(VeilDBManager& vault);
    void setMoveItem(MoveItem move) { m_move = std::move(move); }

    QString newDatabasePath() const;
    QString corruptDatabasePath() const;

    // The vault is closed afterwards, whatever the result.
    Outcome run(const SecureString& password);

  private:
    void copyTables(VeilDBManager& fresh);
    Outcome swapFiles();

    VeilDBManager& m_vault;
    MoveItem m_move;
};

} // namespace rr

#pragma once

#include "frameworks/RAViroDezad/VeilDBManager.h"

namespace rr {

// The vault as a program beside the application (the AutoFill extension) opens it: the data
// model's manager, with a delegate that refuses a vault of another schema version, because only
// the application upgrades the file.
class QVAgentCipherManager : public VeilDBManagerDelegate {
  public:
    static QVAgentCipherManager& sharedManager();

    VeilDBManager& cipherManager() const;
    bool isDatabaseUnlocked() const;
    // Closes the vault and forgets its password: the next request asks again.
    void closeDatabase();

    void didOpenDatabase(VeilDBManager& manager) override;

  private:
    QVAgentCipherManager();
};

} // namespace rr

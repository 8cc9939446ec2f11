// Opens a test vault, syncs it through a folder and kills itself with SIGKILL when the run
// enters the given step: the test then checks what a killed sync leaves behind.
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "sync/QVLocalFolderSyncManager.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
class Opener : public rr::VeilDBManagerDelegate {
  public:
    void didOpenDatabase(rr::VeilDBManager& manager) override { rr::SkeinSchemaManager(manager).migrate(); }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: sync_kill_helper VAULT FOLDER STEP\n");
        return 2;
    }
    Opener opener;
    rr::VeilDBManager manager;
    manager.setDatabasePath(QString::fromLocal8Bit(argv[1]));
    manager.setKdfIterations(rr::test::TestVault::kIterations);
    manager.setDelegate(&opener);
    if (!manager.openRurureruDatabaseWithPassword(rr::SecureString::fromUtf8("correct horse battery")))
        return 3;
    const int killAt = std::atoi(argv[3]);
    rr::QVLocalFolderSyncManager sync;
    sync.setDbManager(&manager);
    sync.setLocalFolderURL(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
    // "lock": killed the moment the lock file appears in the folder.
    if (std::strcmp(argv[3], "lock") == 0)
        sync.folderStore().setLinkCall([](const char* from, const char* to) {
            const int linked = ::link(from, to);
            if (linked == 0 && std::strstr(to, "/rurureru.lock"))
                std::raise(SIGKILL);
            return linked;
        });
    sync.setStepObserver([killAt](int step) {
        if (step == killAt)
            std::raise(SIGKILL);
    });
    sync.startOperation();
    return sync.lastRunError().isNull() ? 0 : 1;
}

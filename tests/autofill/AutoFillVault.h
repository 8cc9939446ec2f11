#pragma once

#include "autofill/FetchlingExtension.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/linux/CredentialProviderHost.h"
#include "tests/support/TestSupport.h"

#include <QPair>
#include <functional>
#include <gtest/gtest.h>

class QWidget;

namespace rr {
class FetchlingSelectViewController;
}

namespace rr::test {

// A vault where the extension looks for it, made and left locked as the application leaves it,
// and a host that runs the extension in this process.
class AutoFillTest : public ::testing::Test {
  protected:
    static constexpr char kPassword[] = "correct horse battery";

    void SetUp() override;
    void TearDown() override;

    // An entry of built-in labels, saved while the vault is open for the set-up.
    DMEntryPtr addEntry(const QString& name, const QList<QPair<QString, QString>>& labelsAndValues,
                        bool favorite = false);
    void lockVault();
    bool unlockVault();

    // Runs the request; script acts on its screens once they are up (the host window shown).
    CredentialProviderHost::Answer request(const CredentialProviderHost::Request& request,
                                           const std::function<void(QWidget* window)>& script = {});
    static CredentialProviderHost::Request listRequest(const QString& url);

    // Types the master password into the unlock screen and presses Return.
    static void typePassword(QWidget* window, const QString& password);
    // Waits for the picker to list its rows.
    static FetchlingSelectViewController* waitForPicker(QWidget* window);
    // The statistics actions recorded so far ("action_93", ...).
    QStringList postedActions() const;

    TemporaryHome m_home;
    CredentialProviderHost m_host;
    std::unique_ptr<FetchlingExtension> m_extension;
    std::unique_ptr<VeilDBManagerDelegate> m_setup;
};

} // namespace rr::test

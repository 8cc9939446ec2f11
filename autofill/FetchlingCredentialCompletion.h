#pragma once

#include "autofill/FetchlingDefaults.h"
#include "frameworks/RAViroDezad/QVCredentialFetcher.h"
#include "platform/foundation/SingleShotTimer.h"

#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace rr {

class QKCopyTOTPViewController;
class UserDefaults;

enum FetchlingCopyTOTPSetting : unsigned {
    FetchlingCopyTOTPUndecided = 0,
    FetchlingCopyTOTPCopy = 1,
    FetchlingCopyTOTPDoNotCopy = 2,
};

unsigned getAutoFillSettingCopyTOTP(const UserDefaults& defaults);
// 1 stores "copy"; any other value stores "do not copy".
void setAutoFillSettingCopyTOTP(UserDefaults& defaults, unsigned setting);

// The last step of delivering a credential: by the copy setting (asked once while it is
// undecided), the two-step code goes to the clipboard with a short countdown window before the
// credential goes out.
class FetchlingCredentialCompletion {
  public:
    // The request's controller.
    class Host {
      public:
        virtual ~Host() = default;
        virtual void finishExtensionRequestWithCredential(const QVFetchedCredential& credential) = 0;
        // The window a question shows on; nullptr for a request without interface, which is
        // never asked anything.
        virtual QWidget* promptWindow() = 0;
    };

    static constexpr int kCountdownMs = 1500;

    // closeTimer: how the countdown window waits (a Qt timer when none is given).
    FetchlingCredentialCompletion(Host& host, UserDefaults& defaults,
                                  std::unique_ptr<SingleShotTimer> closeTimer = {});
    ~FetchlingCredentialCompletion();
    FetchlingCredentialCompletion(const FetchlingCredentialCompletion&) = delete;
    FetchlingCredentialCompletion& operator=(const FetchlingCredentialCompletion&) = delete;

    // The credential holds a user name or a password. alreadyPresentedPrompt: another question
    // was shown in this request, so this one waits for a later request.
    void completeRequestWithCredential(const QVFetchedCredential& credential, bool alreadyPresentedPrompt);

    // While the countdown shows.
    QKCopyTOTPViewController* countdownWindow() const;

  private:
    void askToCopy(const QVFetchedCredential& credential);
    void completeCopyingTOTP(const QVFetchedCredential& credential, bool copying);

    Host& m_host;
    UserDefaults& m_defaults;
    std::unique_ptr<SingleShotTimer> m_closeTimer;
    QPointer<QKCopyTOTPViewController> m_countdown;
    // Answers of a question still open when the request goes away are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace rr

#pragma once

#include "autofill/QVFetchedCredentialValues.h"
#include "platform/linux/CredentialProviderExtension.h"

#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace rr {

class QKCopyTOTPViewController;
class SingleShotTimer;
class UserDefaults;

// Whether a delivered credential's two-step code also goes to the clipboard, in the
// extension's own defaults. Absent means not decided yet.
inline const QString QKCopyTOTPCodeWhenAutoFillingKey = QStringLiteral("QKCopyTOTPCodeWhenAutoFillingKey");

enum FetchlingCopyTOTPSetting : unsigned {
    FetchlingCopyTOTPUndecided = 0,
    FetchlingCopyTOTPCopy = 1,
    FetchlingCopyTOTPDoNotCopy = 2,
};

unsigned getAutoFillSettingCopyTOTP(const UserDefaults& defaults);
// 1 stores "copy"; any other value stores "do not copy".
void setAutoFillSettingCopyTOTP(UserDefaults& defaults, unsigned setting);

// The one way a credential leaves the extension: an empty one cancels the request; otherwise the
// auto-lock timer restarts and, by the copy setting (asked once while it is undecided), the
// two-step code goes to the clipboard with a short countdown window before the credential is
// delivered.
class FetchlingCredentialCompletion {
  public:
    // The request's controller.
    class Host {
      public:
        virtual ~Host() = default;
        virtual void cancelRequest() = 0;
        virtual void resetTimer() = 0;
        virtual void finishExtensionRequestWithCredential(const PasswordCredential& credential) = 0;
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

    // alreadyPresentedPrompt: another question was shown in this request, so this one waits.
    void completeRequestWithCredential(const QVFetchedCredential& credential, bool alreadyPresentedPrompt);

    // While the countdown shows.
    QKCopyTOTPViewController* countdownWindow() const { return m_countdown; }

  private:
    void askToCopy(const PasswordCredential& credential, const QString& totp, int secondsLeft);
    void completeCopyingTOTP(const PasswordCredential& credential, const QString& totp, int secondsLeft,
                             bool copying);

    Host& m_host;
    UserDefaults& m_defaults;
    std::unique_ptr<SingleShotTimer> m_closeTimer;
    QPointer<QKCopyTOTPViewController> m_countdown;
    // Answers of a question still open when the request goes away are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace rr

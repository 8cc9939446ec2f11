/*
 * Decides whether a credential's two-step code is copied before the credential is handed to the
 * host controller. Without a code, or with copying turned off, the credential goes out at once.
 * With copying on, the code goes to the clipboard and a countdown window delays delivery by
 * kCountdownMs. While the setting is undecided a sheet may ask the user, and the answer is stored
 * for later requests.
 */
#include "autofill/FetchlingCredentialCompletion.h"

#include "autofill/QKCopyTOTPViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SingleShotTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Pasteboard.h"

#include <QGuiApplication>
#include <QScreen>

namespace rr {

// A missing key must be told apart from a stored false, which boolForKey alone cannot do. No key
// gives 0, true gives 1 and false gives 2.
unsigned getAutoFillSettingCopyTOTP(const UserDefaults& defaults)
{
    const QVariant stored = defaults.objectForKey(QKCopyTOTPCodeWhenAutoFillingKey);
    if (stored.isNull())
        return FetchlingCopyTOTPUndecided;
    return defaults.boolForKey(QKCopyTOTPCodeWhenAutoFillingKey) ? FetchlingCopyTOTPCopy
                                                                 : FetchlingCopyTOTPDoNotCopy;
}

// Undecided cannot be written back: passing 0 stores false, which reads as 2 afterwards.
void setAutoFillSettingCopyTOTP(UserDefaults& defaults, unsigned setting)
{
    defaults.setBool(setting == FetchlingCopyTOTPCopy, QKCopyTOTPCodeWhenAutoFillingKey);
}

FetchlingCredentialCompletion::FetchlingCredentialCompletion(Host& host, UserDefaults& defaults,
                                                             std::unique_ptr<SingleShotTimer> closeTimer)
    : m_host(host), m_defaults(defaults), m_closeTimer(std::move(closeTimer))
{
    if (!m_closeTimer)
        m_closeTimer = std::make_unique<QtSingleShotTimer>();
}

FetchlingCredentialCompletion::~FetchlingCredentialCompletion()
{
    *m_alive = false;
    // The countdown window has no parent to delete it. The QPointer is null if the window is
    // already gone, and deleting null does nothing.
    delete m_countdown.data();
}

QKCopyTOTPViewController* FetchlingCredentialCompletion::countdownWindow() const
{
    return m_countdown.data();
}

void FetchlingCredentialCompletion::completeRequestWithCredential(const QVFetchedCredential& credential,
                                                                  bool alreadyPresentedPrompt)
{
    // Tested before the setting, so a credential without a code never raises the question.
    if (credential.totp.isEmpty()) {
        completeCopyingTOTP(credential, false);
        return;
    }
    switch (getAutoFillSettingCopyTOTP(m_defaults)) {
    case FetchlingCopyTOTPCopy:
        completeCopyingTOTP(credential, true);
        return;
    case FetchlingCopyTOTPDoNotCopy:
        completeCopyingTOTP(credential, false);
        return;
    default:
        // One question per request; and none where no window can show it.
        if (alreadyPresentedPrompt || !m_host.promptWindow())
            completeCopyingTOTP(credential, false);
        else
            askToCopy(credential);
    }
}

void FetchlingCredentialCompletion::askToCopy(const QVFetchedCredential& credential)
{
    auto* alert = new Alert;
    alert->setMessageText(L("Copy 2-Step Codes?"));
    alert->setInformativeText(L(
        "Would you like Rurureru to copy your 2-Step Codes to the clipboard when using Password AutoFill?"));
    alert->addButton(L("No"));
    // The order matters: this is the second button, and the callback takes SecondButton as
    // consent.
    alert->addButton(L("Copy 2-Step Codes"));
    std::weak_ptr<bool> alive = m_alive;
    alert->beginSheetModalForWindow(m_host.promptWindow(), [this, alive, credential](int code) {
        // m_alive is the only owner of the flag, so the weak pointer expires with this object. The
        // test must come before any use of this.
        if (alive.expired())
            return;
        // Every other result counts as No and is stored too, so the question does not come up
        // again.
        const bool copying = code == ModalResponse::SecondButton;
        setAutoFillSettingCopyTOTP(m_defaults, copying ? FetchlingCopyTOTPCopy : FetchlingCopyTOTPDoNotCopy);
        completeCopyingTOTP(credential, copying);
    });
}

void FetchlingCredentialCompletion::completeCopyingTOTP(const QVFetchedCredential& credential, bool copying)
{
    if (!copying) {
        m_host.finishExtensionRequestWithCredential(credential);
        return;
    }
    // Left on the clipboard for the next field of the form; marked so that clipboard managers
    // keep it out of their history.
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(credential.totp, Pasteboard::Content::Secret);

    // Removes a window left from an earlier call; otherwise the new pointer would replace it and
    // nothing here could delete it.
    delete m_countdown.data();
    m_countdown = new QKCopyTOTPViewController;
    m_countdown->setSecondsLeft(credential.secondsLeftForTOTP);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window in the area free of panels. For an area of 1920 by 1080 at the origin
        // and a window of 300 by 100, the centres (959, 539) and (149, 49) put its corner at (810,
        // 490).
        const QRect area = screen->availableGeometry();
        m_countdown->move(area.center() - m_countdown->rect().center());
    }
    m_countdown->show();
    m_closeTimer->start(kCountdownMs, [this, credential] {
        delete m_countdown.data();
        // Last: delivering ends the request, and its controller may go with it.
        Host& host = m_host;
        // The captured credential lives in the callback, which may be destroyed with the timer
        // when the request ends. The local copy stays valid throughout the call.
        const QVFetchedCredential delivered = credential;
        host.finishExtensionRequestWithCredential(delivered);
    });
}

} // namespace rr

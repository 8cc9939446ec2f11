#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/QVCredentialFetcher.h"

namespace rr {

// What the tab view controller asks of the principal controller, which ends the request.
class FetchlingDelegate {
  public:
    virtual ~FetchlingDelegate() = default;
    virtual void completeRequestWithCredential(const QVFetchedCredential& credential)
    {
        completeRequestWithCredential(credential, false);
    }
    virtual void completeRequestWithCredential(const QVFetchedCredential& credential,
                                               bool alreadyPresentedPrompt) = 0;
    virtual void cancelRequest() = 0;
    virtual void configurationComplete() = 0;
    virtual void configurationError() = 0;
    virtual void configureAutoFillLater() = 0;
    virtual unsigned getAutoLockTimerDuration() = 0;
    virtual void setAutoLockTimerDuration(unsigned seconds) = 0;
};

// What the screens (unlock, picker, configuration) tell the tab view controller.
class FetchlingActivityDelegate {
  public:
    virtual ~FetchlingActivityDelegate() = default;
    virtual void userAuthenticated() = 0;
    virtual void userSelectedEntry(const DMEntryPtr& entry) = 0;
    virtual void userCancelled() = 0;
    virtual void userCompletedConfiguration() = 0;
    virtual void userDeferredConfiguration() = 0;
    virtual void errorDuringConfiguration() = 0;
    virtual void resetDialogSuppression() = 0;
    virtual unsigned getAutoLockTimerDuration() = 0;
    virtual void setAutoLockTimerDuration(unsigned seconds) = 0;
    // The two-step copy setting: 0 not asked yet, 1 copy, 2 do not copy.
    virtual int getAutoFillSettingCopyTOTP() = 0;
    virtual void setAutoFillSettingCopyTOTP(int setting) = 0;
};

// Escape on the tab view.
class QKFetchlingTabViewActivityDelegate {
  public:
    virtual ~QKFetchlingTabViewActivityDelegate() = default;
    virtual void tabViewCancelled() = 0;
};

} // namespace rr

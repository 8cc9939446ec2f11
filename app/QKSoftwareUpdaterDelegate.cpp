/*
 * Answers the updater's questions from the user's preferences and the way the app was launched:
 * which feed to read and whether a check may run. It also reports a skipped version to the
 * statistics service if the user has allowed that. Settings are read afresh on each call, so a
 * changed preference counts from the next call on.
 */
#include "app/QKSoftwareUpdaterDelegate.h"

#include "app/AppDelegate.h"
#include "app/QKUpdateKeys.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVServiceURL.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/UserDefaults.h"

namespace rr {

namespace {
constexpr int kSkippedVersionStatisticsAction = 119;
}

QKSoftwareUpdaterDelegate& QKSoftwareUpdaterDelegate::sharedDelegate()
{
    static QKSoftwareUpdaterDelegate delegate;
    return delegate;
}

QUrl QKSoftwareUpdaterDelegate::feedURL() const
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The beta preference picks only the key; the address itself is looked up under that key.
    const QString key = defaults.boolForKey(QKPreferenceEnableBetaUpdatesKey) ? QKUpdaterBetaFeedKey
                                                                              : QKUpdaterReleaseFeedKey;
    return QVServiceURL::configured(key, defaults, QVBundledURLHandler::sharedHandler());
}

bool QKSoftwareUpdaterDelegate::mayPerformUpdateCheck(SoftwareUpdateCheckKind kind) const
{
    if (kind == SoftwareUpdateCheckKind::UserInitiated)
        return true;
    const AppDelegate* delegate = AppDelegate::shared();
    // If there is no app delegate, a background check is allowed.
    return !delegate || !delegate->applicationLaunchedAgent();
}

void QKSoftwareUpdaterDelegate::didSkipVersion(const SoftwareUpdateItem& item)
{
    if (!UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference))
        return;
    // The messenger pointer may be null, and then the skip goes unreported.
    if (const auto messenger = QVStatisticsMessenger::sharedMessenger())
        messenger->postObject({{QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(
                                                              kSkippedVersionStatisticsAction)},
                               {QStringLiteral("skipped_version"), item.displayVersionString},
                               {QStringLiteral("skipped_build"), item.versionString}},
                              3);
}

} // namespace rr

#pragma once

#include "frameworks/CoreRurureru/SoftwareUpdater.h" // SoftwareUpdater::PublicKeyKey

#include <QString>

namespace rr {

// Settings of the software updates. The feed addresses are read from the settings first, then
// from the help-link table; both are unset by default, and so is the signing key
// (SoftwareUpdater::PublicKeyKey), so that nothing is checked until they are configured.
inline const QString QKPreferenceEnableBetaUpdatesKey = QStringLiteral("QKPreferenceEnableBetaUpdatesKey");
inline const QString QKPreferencePromptedForBetaUpdatesKey =
    QStringLiteral("QKPreferencePromptedForBetaUpdatesKey");
inline const QString QKUpdaterReleaseFeedKey = QStringLiteral("QKUpdaterReleaseFeedKey");
inline const QString QKUpdaterBetaFeedKey = QStringLiteral("QKUpdaterBetaFeedKey");
inline const QString QKBetaUpdatesHelpURLKey = QStringLiteral("QKBetaUpdatesHelpURLKey");

} // namespace rr

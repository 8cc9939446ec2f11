/*
 * Builds status values, with the fixed ones pairing a state with its localized message, and maps
 * image names to resource paths.
 */
#include "frameworks/CoreRurureru/LCSyncStatus.h"

#include "platform/foundation/Localization.h"

#include <QFile>

namespace rr {

LCSyncStatus LCSyncStatus::statusWithState(int state, const QString& message)
{
    LCSyncStatus status;
    status.m_state = state;
    status.m_message = message;
    return status;
}

QString LCSyncStatus::imagePath(const QString& name)
{
    const QString path = QStringLiteral(":/corerurureru/status/%1.svg").arg(name);
    // The slash test keeps a name inside the status folder, and the existence test turns an
    // unknown name into an empty path.
    return !name.contains(QLatin1Char('/')) && QFile::exists(path) ? path : QString();
}

LCSyncStatus LCSyncStatus::statusReady()
{
    return statusWithState(Ready, L("Rurureru Cloud is up to date"));
}

LCSyncStatus LCSyncStatus::statusInitializing()
{
    return statusWithState(Initializing, L("Connecting to Rurureru Cloud..."));
}

LCSyncStatus LCSyncStatus::statusUnauthorized()
{
    return statusWithState(Unauthorized, L("Sign in to Rurureru Cloud to sync"));
}

} // namespace rr

/*
 * Sets up one shared statistics messenger for the process and sends numbered actions through it.
 * enableIfOptedIn builds the messenger from the stored settings, gives it a default payload of
 * version, system and hardware, and then installs it as the shared one that post and flush go
 * through.
 */
#include "autofill/FetchlingStatistics.h"

#include "autofill/FetchlingDefaults.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"

#include <QFile>
#include <QOperatingSystemVersion>
#include <QUrl>

namespace rr {

namespace {
const QString kGUIDKey = QStringLiteral("QKAnonymousStatisticsGUIDKey");
bool s_enabled = false;
} // namespace

// Without the opt-in the flag stays false, so a later call checks the setting again. After the
// first success every further call returns at once.
void FetchlingStatistics::enableIfOptedIn()
{
    if (s_enabled || !UserDefaults::groupDefaults().boolForKey(QKAnonymousStatisticsPreference))
        return;
    s_enabled = true;
    // The opt-in is read from the group settings and copied into the extension's own.
    FetchlingDefaults::standard().setBool(true, QKAnonymousStatisticsPreference);
    const QUrl collectionURL(
        FetchlingDefaults::standard().stringForKey(QVAnonymousStatisticsCollectionURLKey));
    auto messenger =
        QVStatisticsMessenger::create(collectionURL, UserDefaults::groupDefaults().stringForKey(kGUIDKey));
    messenger->setProductName(QStringLiteral("Fetchling"));
    messenger->setDefaultPayload(defaultPayload());
    QVStatisticsMessenger::setSharedMessenger(messenger);
}

void FetchlingStatistics::post(Action action)
{
    QVStatisticsMessenger::postAction(action);
}

void FetchlingStatistics::flush()
{
    if (auto messenger = QVStatisticsMessenger::sharedMessenger())
        messenger->flushMessageQueue();
}

QVariantMap FetchlingStatistics::defaultPayload()
{
    // Qt reports -1 for an unknown version part, so each part is raised to at least 0: 12, -1, -1
    // gives "12.0.0".
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    return {{QStringLiteral("version"), QStringLiteral(RR_VERSION)},
            {QStringLiteral("build"), QStringLiteral(RR_VERSION)},
            {QStringLiteral("os_version"), QStringLiteral("%1.%2.%3")
                                               .arg(qMax(os.majorVersion(), 0))
                                               .arg(qMax(os.minorVersion(), 0))
                                               .arg(qMax(os.microVersion(), 0))},
            {QStringLiteral("hardware"), machineModel()},
            {QStringLiteral("schema"), 31}};
}

QString FetchlingStatistics::machineModel()
{
    QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    // A file that can't be opened and one holding only white space both end as an empty string,
    // which selects the fallback name.
    const QString model =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    return model.isEmpty() ? QStringLiteral("Just a Computer") : model;
}

} // namespace rr

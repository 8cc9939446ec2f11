/*
 * Exercises the sync settings, the state derived from them for the user, and the loading of a
 * server override file. A configuration holds the choices and posts a notification when one
 * changes; the sync state combines it with the session's account and the cloud status into one
 * state, message and icon. Several tests change a single object step by step, so the order of
 * their calls matters. The file test writes property lists to a temporary folder and checks which
 * of them are accepted.
 */
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVErrorDictionary.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace rr;

TEST(QVSyncConfiguration, ServiceTypeAndItsStringAreOneChoice)
{
    QVSyncConfiguration configuration;
    EXPECT_EQ(configuration.syncServiceType(), QVSyncConfiguration::ServiceNone);
    // The enum value and the preference string are two views of one setting, so setting either is
    // visible through the other.
    configuration.setSyncTypeMacPreferenceKey(QStringLiteral("QKSyncTypeDropbox"));
    EXPECT_EQ(configuration.syncServiceType(), QVSyncConfiguration::ServiceDropbox);
    configuration.setSyncServiceType(QVSyncConfiguration::ServiceCloud);
    EXPECT_EQ(configuration.syncTypeMacPreferenceKey(), QStringLiteral("QKSyncTypeQuorvat"));
    // An unknown string is not kept: the type falls back to none, and the string then reads back
    // as the one for none.
    configuration.setSyncTypeMacPreferenceKey(QStringLiteral("something else"));
    EXPECT_EQ(configuration.syncServiceType(), QVSyncConfiguration::ServiceNone);
    EXPECT_EQ(configuration.syncTypeMacPreferenceKey(), QStringLiteral("QKSyncTypeNone"));
}

TEST(QVSyncConfiguration, ChangesAreAnnouncedOnce)
{
    QVSyncConfiguration configuration;
    int posts = 0;
    // The observer is bound to this configuration, so changes to another object would not be
    // counted.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QVSyncConfigurationChangeNotification, &configuration, [&](const Notification&) { ++posts; });
    // Sync is enabled by default, so the first call is a change and the second is not. With the
    // sync key and the first halting error that makes 3 posts; the repeated error and the unknown
    // operation add nothing.
    configuration.setEnabled(false);
    configuration.setEnabled(false);
    configuration.setHasSyncKey(true);
    const Error halting(QStringLiteral("QVSessionClientErrorDomain"), 409, QStringLiteral("Remote replaced"));
    configuration.setHaltingError(halting);
    configuration.setHaltingError(halting);
    configuration.setOperation(99);
    EXPECT_EQ(configuration.operation(), QVSyncConfiguration::OperationSync)
        << "unknown operations mean a plain sync";
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 3);
}

TEST(QVSyncConfiguration, ClearingTheHaltingErrorForgetsTheRememberedOne)
{
    test::TemporaryHome home;
    // The standard defaults are shared by the whole process, so they are reset before and after
    // the test to keep values from passing between tests.
    UserDefaults::resetForTesting();
    QVSyncConfiguration configuration;
    const Error halting(QStringLiteral("QVSessionClientErrorDomain"), 409, QStringLiteral("Remote replaced"));
    configuration.setHaltingError(halting);
    // The stored copy is written here by the test itself, which gives the clearing call something
    // to remove in both places.
    UserDefaults::standardUserDefaults().setObject(QVErrorDictionary::dictionaryForError(halting),
                                                   QKSessionHaltingErrorKey);
    configuration.clearHaltingErrorAndRemoveFromUserDefaults();
    EXPECT_TRUE(configuration.haltingError().isNull());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(QKSessionHaltingErrorKey).isValid());
    UserDefaults::resetForTesting();
}

TEST(RurureruSyncState, CloudStatusIsAnnouncedWithTheStatus)
{
    QVSession session;
    RurureruSyncState state(session);
    LCSyncStatus received;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QVRurureruCloudStatusNotification, &state, [&](const Notification& notification) {
            // The status travels inside the notification, so an observer need not ask the state
            // object for it. The checks follow without any waiting, which requires the observer to
            // run before the setter returns.
            received =
                notification.userInfo().value(QVRurureruCloudStatusNotificationInfoKey).value<LCSyncStatus>();
        });
    state.setRurureruCloudStatus(LCSyncStatus::statusWithState(4, QStringLiteral("Upload refused")));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(received.state(), 4);
    EXPECT_EQ(received.message(), QStringLiteral("Upload refused"));
}

TEST(RurureruSyncState, CloudServiceStateNamesWhatTheUserMustDoFirst)
{
    QVSession session;
    RurureruSyncState state(session);
    QVSyncConfiguration& configuration = state.syncConfiguration();
    configuration.setSyncServiceType(QVSyncConfiguration::ServiceCloud);

    // Conditions pile up from here on, and each new one has to win over those already present. The
    // sync key is asked for before the sign-in, and both before anything is called ready.
    EXPECT_EQ(state.cloudServiceState(), RurureruSyncState::CloudNoSyncKey);
    configuration.setHasSyncKey(true);
    EXPECT_EQ(state.cloudServiceState(), RurureruSyncState::CloudSignedOut);
    // The account belongs to the session's client, not to the configuration; the state reads both
    // each time it is asked.
    session.sessionClient().setAuthorizedAccount(QStringLiteral("account-1"));
    EXPECT_EQ(state.cloudServiceState(), RurureruSyncState::CloudReady);
    EXPECT_EQ(state.cloudServiceStateIconName(), QStringLiteral("lcloud.status.okay"));
    configuration.setEnabled(false);
    EXPECT_EQ(state.cloudServiceState(), RurureruSyncState::CloudAutoSyncOff);
    // Sync is still switched off at this point, so this shows that initializing takes precedence
    // over it. The halting error below is set while initializing is still true and wins over both.
    configuration.setInitializing(true);
    EXPECT_EQ(state.cloudServiceState(), RurureruSyncState::CloudInitializing);

    configuration.setHaltingError(Error(QStringLiteral("QVSessionClientErrorDomain"), 409,
                                        QStringLiteral("Your data was replaced from another device")));
    EXPECT_EQ(state.cloudServiceState(), RurureruSyncState::CloudError);
    // For an error the message is the error's own description, not a general text.
    EXPECT_EQ(state.cloudServiceStateMessage(), QStringLiteral("Your data was replaced from another device"));
    EXPECT_EQ(state.cloudServiceStateIconName(), QStringLiteral("lcloud.status.error.red"));
}

TEST(RurureruSyncState, EveryStatusImageItNamesExists)
{
    QVSession session;
    RurureruSyncState state(session);
    // Starts with fixed names and then adds the icon names the state itself returns under changing
    // conditions, so that a name without an image behind it is found here rather than as a blank
    // spot on screen.
    QStringList names{QStringLiteral("service.wifi"), QStringLiteral("service.dropbox"),
                      QStringLiteral("service.google"), QStringLiteral("service.folder"),
                      QStringLiteral("lcloud.status.offline")};
    QVSyncConfiguration& configuration = state.syncConfiguration();
    names.append(state.cloudServiceStateIconName()); // no sync key
    configuration.setHasSyncKey(true);
    session.sessionClient().setAuthorizedAccount(QStringLiteral("account-1"));
    names.append(state.cloudServiceStateIconName()); // ready
    configuration.setInitializing(true);
    names.append(state.cloudServiceStateIconName());
    state.setRurureruCloudStatus(
        LCSyncStatus::statusWithState(LCSyncStatus::Error, QStringLiteral("failed")));
    names.append(state.cloudServiceStateIconName());
    for (const QString& name : names) {
        QFile image(LCSyncStatus::imagePath(name));
        ASSERT_TRUE(image.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(image.readAll().startsWith("<svg")) << name.toStdString();
    }
    // A name that climbs out of the image folder gives an empty path instead of reaching another
    // file.
    EXPECT_TRUE(LCSyncStatus::imagePath(QStringLiteral("../QVBundledURLs")).isEmpty());
}

TEST(RurureruSyncState, OverrideFileIsLoadedOrRefusedWithAReason)
{
    QTemporaryDir dir;
    // Returns the path so that it can be used directly as the argument of a load. A failed write
    // is reported, but the test goes on.
    const auto write = [&](const QString& name, const QVariant& contents) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(PropertyList::writeToFile(contents, path));
        return path;
    };
    Error error;
    const auto local = CloudServerConfiguration::loadConfigurationWithFileURL(
        write(QStringLiteral("local.plist"),
              QVariantMap{{CloudServerConfiguration::HostnameKey, QStringLiteral("localhost")},
                          {CloudServerConfiguration::HTTPSOverrideKey, true},
                          {CloudServerConfiguration::UsesPort4000Key, true}}),
        &error);
    ASSERT_TRUE(local) << error.fullText().toStdString();
    // For localhost the override turns the scheme into plain http, and the port key adds 4000 to
    // the address.
    EXPECT_EQ(local->URLComponentsWithServerType(0).toString(), QStringLiteral("http://localhost:4000"));

    const auto redirected = CloudServerConfiguration::loadConfigurationWithFileURL(
        write(QStringLiteral("remote.plist"),
              QVariantMap{{CloudServerConfiguration::HostnameKey, QStringLiteral("collector.example.net")},
                          {CloudServerConfiguration::HTTPSOverrideKey, true}}),
        &error);
    // The same override with another host refuses the whole file instead of ignoring that one key,
    // and the reason names the host that would be accepted.
    EXPECT_FALSE(redirected);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("localhost")));

    QFile garbage(dir.filePath(QStringLiteral("garbage.plist")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a property list");
    garbage.close();
    // The error still holds the refusal of the remote file, so it is cleared first; otherwise the
    // check below would pass even if this load reported nothing.
    error = Error();
    EXPECT_FALSE(CloudServerConfiguration::loadConfigurationWithFileURL(garbage.fileName(), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(
        CloudServerConfiguration::loadConfigurationWithFileURL(dir.filePath(QStringLiteral("none")), &error));
}

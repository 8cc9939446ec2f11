/*
 * Points the application's fingerprint configuration at a private bus that carries a keyring
 * daemon and a fake reader, and puts the system bus back at the end. The password methods first
 * give the reader its default settings, so they also work after waitForever().
 */
#include "tests/app/FingerprintKeyring.h"

#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace rr::test {

namespace {
const QString kBusName = QStringLiteral("fingerprint-keyring-bus");
}

FingerprintKeyring::FingerprintKeyring()
{
    EXPECT_TRUE(PrivateSessionBus::shared().startKeyring());
    reader = std::make_unique<FakeFprintd>(PrivateSessionBus::shared().address());
    // A connection with its own name, so that the destructor can drop exactly this one.
    QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(
        PrivateSessionBus::shared().connect(kBusName));
    item = QVKeychainItem::initWithAccountName(AccountName, QStringLiteral("test"), nullptr);
    EXPECT_TRUE(item);
}

FingerprintKeyring::~FingerprintKeyring()
{
    // The constructor's expectation does not stop a test, so the item may be null here.
    if (item)
        item->removePassword();
    // The configuration lets go of the private bus before the reader and the connection disappear.
    QVBioAuthConfiguration::sharedConfiguration().setPrompt(nullptr);
    QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(QDBusConnection::systemBus());
    reader.reset();
    QDBusConnection::disconnectFromBus(kBusName);
}

void FingerprintKeyring::store(const QString& password)
{
    reader->configure({});
    item->removePassword();
    EXPECT_EQ(item->addPassword(SecureString::fromQString(password)), QVKeychainItem::statusSuccess);
}

SecureString FingerprintKeyring::stored()
{
    reader->configure({});
    SecureString password;
    item->lookupPassword(password);
    return password;
}

void FingerprintKeyring::waitForever()
{
    FakeReaderSettings waiting;
    // With no results to report, a started verification gets no answer.
    waiting.verifyResults = {};
    reader->configure(waiting);
}

int FingerprintKeyring::verifications() const
{
    return int(reader->calls().count(QStringLiteral("VerifyStart")));
}

} // namespace rr::test

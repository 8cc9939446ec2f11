/*
 * Exercises the notification center: which observers a post reaches, on which thread they run, how
 * registrations end, and what happens when the list of observers changes during delivery or from
 * several threads. Each test builds its own center, registers callbacks that record into local
 * variables, posts, and then compares the record. No state is shared between the tests.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace rr;

namespace {
const QString kLocked = QStringLiteral("QKApplicationWillLockNotification");
const QString kChanged = QStringLiteral("QKEntryFieldsChangedNotification");
} // namespace

TEST(NotificationCenter, MatchesByNameAndObjectWithNullAsAny)
{
    NotificationCenter center;
    int document = 0;
    int other = 0;
    QStringList heard;
    // The callback keeps the pointer itself, which works because the names passed in are string
    // literals and outlive the center.
    auto record = [&heard](const char* who) {
        return [&heard, who](const Notification&) { heard << QString::fromLatin1(who); };
    };
    center.addObserver(kLocked, nullptr, record("name"));
    center.addObserver(kLocked, &document, record("name+object"));
    center.addObserver(QString(), &document, record("object"));
    center.addObserver(QString(), nullptr, record("all"));

    struct Case {
        QString name;
        const void* object;
        QStringList expected;
    };
    // Null is a wildcard when registering but not when posting: kLocked posted with null does not
    // reach "name+object". The expected lists follow the order of registration, so they check the
    // order of delivery too.
    const Case cases[] = {
        {kLocked, nullptr, {"name", "all"}}, {kLocked, &document, {"name", "name+object", "object", "all"}},
        {kLocked, &other, {"name", "all"}},  {kChanged, &document, {"object", "all"}},
        {kChanged, nullptr, {"all"}},
    };
    for (const Case& c : cases) {
        heard.clear();
        center.post(c.name, c.object);
        EXPECT_EQ(heard, c.expected) << c.name.toStdString() << (c.object == &document ? " document" : "");
    }
}

TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThreadWithUserInfo)
{
    NotificationCenter center;
    std::atomic<QThread*> deliveredOn{nullptr};
    QVariantMap received;
    // The map is a plain variable written on the worker thread. It may be read below because the
    // group has been waited for by then.
    center.addObserver(kChanged, nullptr, [&](const Notification& n) {
        deliveredOn = QThread::currentThread();
        received = n.userInfo();
    });
    std::atomic<QThread*> postedOn{nullptr};
    std::atomic<bool> deliveredBeforeReturn{false};
    DispatchGroup group;
    group.async(Dispatch::globalQueue(Priority::Default), [&] {
        postedOn = QThread::currentThread();
        center.post(kChanged, nullptr, {{QStringLiteral("key"), QStringLiteral("title")}});
        // Compared straight after post returns: had delivery been queued for later, deliveredOn
        // would still be null here.
        deliveredBeforeReturn = deliveredOn.load() == postedOn.load();
    });
    ASSERT_TRUE(group.wait(5000));
    EXPECT_TRUE(deliveredBeforeReturn);
    EXPECT_NE(postedOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(received.value(QStringLiteral("key")).toString(), QStringLiteral("title"));
}

TEST(NotificationCenter, RemovalByTokenByOwnerAndByOwnerDestruction)
{
    NotificationCenter center;
    int calls = 0;
    auto count = [&](const Notification&) { ++calls; };
    // The owner here is just an address that serves as an identity; the int is not used otherwise.
    const int plainOwner = 0;
    const ObserverToken token = center.addObserver(kLocked, nullptr, count);
    center.addObserver(&plainOwner, kLocked, nullptr, count);
    center.addObserver(&plainOwner, kChanged, nullptr, count);
    auto window = std::make_unique<QObject>();
    center.addObserver(window.get(), kLocked, nullptr, count);

    center.post(kLocked);
    // Four registrations exist, but one listens for kChanged, so kLocked reaches three.
    EXPECT_EQ(calls, 3);
    center.removeObserver(token);
    center.removeObserversOwnedBy(&plainOwner);
    calls = 0;
    center.post(kLocked);
    center.post(kChanged);
    // The token and the plain owner's two registrations are gone. The window's remains and hears
    // kLocked, while kChanged has no observer left.
    EXPECT_EQ(calls, 1);
    // Destroying a QObject owner ends its registration with no call to the center.
    window.reset();
    calls = 0;
    center.post(kLocked);
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery)
{
    NotificationCenter center;
    QStringList heard;
    // The tokens are captured by reference and declared first, because a callback needs the value
    // that addObserver returns only after the callback has been built.
    ObserverToken self = 0;
    ObserverToken later = 0;
    self = center.addObserver(kLocked, nullptr, [&](const Notification&) {
        heard << QStringLiteral("self");
        center.removeObserver(self);
    });
    center.addObserver(kLocked, nullptr, [&](const Notification&) {
        heard << QStringLiteral("remover");
        center.removeObserver(later);
        center.addObserver(kLocked, nullptr, [&](const Notification&) { heard << QStringLiteral("added"); });
    });
    later =
        center.addObserver(kLocked, nullptr, [&](const Notification&) { heard << QStringLiteral("later"); });

    center.post(kLocked);
    // "later" was registered when the post began but is removed before its turn, so it must be
    // skipped. "added" joins during delivery and has to wait for the next post.
    EXPECT_EQ(heard, (QStringList{"self", "remover"}));
    heard.clear();
    center.post(kLocked);
    // The remover adds one more observer on this post as well, which again is not heard yet. It
    // also removes the token of "later" a second time, which must do no harm.
    EXPECT_EQ(heard, (QStringList{"remover", "added"}));
}

TEST(NotificationCenter, RegistrationFromManyThreadsWhilePosting)
{
    NotificationCenter center;
    std::atomic<int> deliveries{0};
    const ObserverToken steady =
        center.addObserver(kChanged, nullptr, [&](const Notification&) { ++deliveries; });
    DispatchGroup group;
    for (int t = 0; t < 6; ++t)
        group.async(Dispatch::globalQueue(Priority::Default), [&center, t] {
            for (int i = 0; i < 300; ++i) {
                const ObserverToken token = center.addObserver(kChanged, nullptr, [](const Notification&) {});
                if (t % 2)
                    center.post(kChanged);
                center.removeObserver(token);
            }
        });
    ASSERT_TRUE(group.wait(20000));
    // Only threads 1, 3 and 5 post, 300 times each, so the steady observer counts 900. Threads 0,
    // 2 and 4 just add and remove, and the short-lived observers count nothing.
    EXPECT_EQ(deliveries.load(), 3 * 300);
    center.removeObserver(steady);
    center.post(kChanged);
    EXPECT_EQ(deliveries.load(), 3 * 300);
}

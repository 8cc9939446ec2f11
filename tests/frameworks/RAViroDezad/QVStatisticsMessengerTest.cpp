#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace rr;

namespace {

// A collection server on 127.0.0.1 and a free port: records each POST body and answers with
// the status it is told.
class LoopbackCollector : public QObject {
  public:
    LoopbackCollector()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/collect").arg(server.serverPort())); }

    QList<QJsonArray> batches;
    int status = 200;

  private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        batches.append(QJsonDocument::fromJson(buffer.mid(headerEnd + 4, length))
                           .object()
                           .value(QStringLiteral("messages"))
                           .toArray());
        pending.remove(socket);
        socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) +
                      " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> pending;
};

class Delegate : public QVStatisticsDelegate {
  public:
    bool shouldDeliverQueuedMessages() override
    {
        ++asked;
        return allow;
    }
    bool allow = false;
    int asked = 0;
};

class QVStatisticsMessengerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        UserDefaults::resetForTesting();
        optIn(true);
    }
    void TearDown() override { UserDefaults::resetForTesting(); }

    static void optIn(bool optedIn)
    {
        UserDefaults::standardUserDefaults().setBool(optedIn, QKAnonymousStatisticsPreference);
    }

    std::shared_ptr<QVStatisticsMessenger> makeMessenger(const QUrl& url)
    {
        auto messenger = QVStatisticsMessenger::create(url, QStringLiteral("guid-1"));
        messenger->setProductName(QStringLiteral("Rurureru"));
        messenger->setDefaultPayload(
            {{QStringLiteral("version"), QStringLiteral("1.0")}, {QStringLiteral("schema"), 31}});
        messenger->setDelegate(&delegate);
        messenger->setDeliveryDelay(0);
        return messenger;
    }

    // Lets queued deliveries, replies and file writes run.
    static void settle()
    {
        test::waitUntil([] { return false; }, 300);
    }

    test::TemporaryHome home;
    LoopbackCollector collector;
    Delegate delegate;
};

TEST_F(QVStatisticsMessengerTest, NothingIsRecordedOrSentWithoutOptInAndAnHttpsAddress)
{
    struct Case {
        bool optedIn;
        QString url;
    };
    const QString loopback = collector.url().toString();
    const QList<Case> cases = {
        {false, loopback},
        {true, QString()},
        {true, QStringLiteral("http://collect.example/stats")}, // plain http off this machine
        {true, QStringLiteral("ftp://127.0.0.1/stats")},
    };
    delegate.allow = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        optIn(c.optedIn);
        auto messenger = makeMessenger(QUrl(c.url));
        messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(49),
                              QVStatisticsMessageTypeAction);
        messenger->postObject({{QStringLiteral("action"), QStringLiteral("x")}},
                              QVStatisticsMessageTypeAction);
        messenger->flushMessageQueue();
        settle();
        EXPECT_TRUE(messenger->queuedMessages().isEmpty());
        EXPECT_FALSE(QFile::exists(messenger->queueFilePath()));
    }
    EXPECT_TRUE(collector.batches.isEmpty());
    // Without an installed messenger, posts go nowhere.
    QVStatisticsMessenger::sharedMessenger()->postString(QStringLiteral("action_1"),
                                                         QVStatisticsMessageTypeAction);
    EXPECT_TRUE(QVStatisticsMessenger::sharedMessenger()->queuedMessages().isEmpty());
    EXPECT_TRUE(
        QVStatisticsMessenger::isUsableCollectionURL(QUrl(QStringLiteral("https://collect.example/s"))));
}

TEST_F(QVStatisticsMessengerTest, MessagesWaitInAPrivateFileUntilTheDelegateAllowsDelivery)
{
    auto messenger = makeMessenger(collector.url());
    messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(58), QVStatisticsMessageTypeAction);
    messenger->postObject({{QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(52)},
                           {QStringLiteral("mode"), QStringLiteral("url")},
                           {QStringLiteral("uid"), QStringLiteral("not-mine")}},
                          QVStatisticsMessageTypeAction);
    ASSERT_TRUE(
        test::waitUntil([&] { return delegate.asked > 0 && QFile::exists(messenger->queueFilePath()); }));
    settle();
    EXPECT_TRUE(collector.batches.isEmpty());
    EXPECT_EQ(messenger->queuedMessages().size(), 2);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(messenger->queueFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    delegate.allow = true;
    messenger->flushMessageQueue();
    ASSERT_TRUE(test::waitUntil([&] { return messenger->queuedMessages().isEmpty(); }));
    ASSERT_EQ(collector.batches.size(), 1);
    const QJsonArray sent = collector.batches.first();
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject first = sent[0].toObject();
    const QJsonObject second = sent[1].toObject();
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("action_58"));
    EXPECT_EQ(first.value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(first.value(QStringLiteral("version")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(first.value(QStringLiteral("schema")).toInt(), 31);
    EXPECT_EQ(first.value(QStringLiteral("product")).toString(), QStringLiteral("Rurureru"));
    EXPECT_EQ(second.value(QStringLiteral("action")).toString(), QStringLiteral("action_52"));
    EXPECT_EQ(second.value(QStringLiteral("mode")).toString(), QStringLiteral("url"));
    EXPECT_EQ(second.value(QStringLiteral("uid")).toString(), QStringLiteral("guid-1"));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(messenger->queueFilePath()); }));

    // A later post is delivered by itself once the delivery delay has passed.
    messenger->postString(QStringLiteral("action_63"), QVStatisticsMessageTypeAction);
    ASSERT_TRUE(test::waitUntil([&] { return collector.batches.size() == 2; }));
    EXPECT_EQ(collector.batches[1][0].toObject().value(QStringLiteral("action")).toString(),
              QStringLiteral("action_63"));
}

TEST_F(QVStatisticsMessengerTest, FailedDeliveryKeepsTheMessages)
{
    delegate.allow = true;
    collector.status = 500;
    auto messenger = makeMessenger(collector.url());
    int finished = 0;
    QObject::connect(messenger.get(), &QVStatisticsMessenger::deliveryFinished, [&](int) { ++finished; });
    messenger->postString(QStringLiteral("action_11"), QVStatisticsMessageTypeAction);
    ASSERT_TRUE(test::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(messenger->queuedMessages().size(), 1);

    collector.status = 204;
    messenger->flushMessageQueue();
    ASSERT_TRUE(test::waitUntil([&] { return messenger->queuedMessages().isEmpty(); }));
    ASSERT_EQ(collector.batches.size(), 2);
    // The retry sends the same message, so the server can tell it from a new one.
    EXPECT_EQ(collector.batches[0][0].toObject().value(QStringLiteral("message_id")),
              collector.batches[1][0].toObject().value(QStringLiteral("message_id")));
}

TEST_F(QVStatisticsMessengerTest, QueueIsBoundedAndOutlivesTheProgram)
{
    const QUrl url = collector.url();
    {
        auto messenger = makeMessenger(url);
        for (int i = 0; i < QVStatisticsMessenger::kMaxQueuedMessages + 5; ++i)
            messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(i),
                                  QVStatisticsMessageTypeAction);
        const QList<QVariantMap> queued = messenger->queuedMessages();
        ASSERT_EQ(queued.size(), QVStatisticsMessenger::kMaxQueuedMessages);
        EXPECT_EQ(queued.first().value(QStringLiteral("action")).toString(), QStringLiteral("action_5"));
    }
    auto restarted = makeMessenger(url);
    EXPECT_EQ(restarted->queuedMessages().size(), QVStatisticsMessenger::kMaxQueuedMessages);

    // Delivered in batches, oldest first, until the queue is empty.
    delegate.allow = true;
    restarted->flushMessageQueue();
    ASSERT_TRUE(test::waitUntil([&] { return restarted->queuedMessages().isEmpty(); }, 20000));
    EXPECT_EQ(collector.batches.size(),
              QVStatisticsMessenger::kMaxQueuedMessages / QVStatisticsMessenger::kMaxMessagesPerDelivery);
    EXPECT_EQ(collector.batches.first().first().toObject().value(QStringLiteral("action")).toString(),
              QStringLiteral("action_5"));
}

TEST_F(QVStatisticsMessengerTest, OptingOutDiscardsWhatWasQueued)
{
    auto messenger = makeMessenger(collector.url());
    messenger->postString(QStringLiteral("action_22"), QVStatisticsMessageTypeAction);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(messenger->queueFilePath()); }));

    optIn(false);
    delegate.allow = true;
    messenger->flushMessageQueue();
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(messenger->queueFilePath()); }));
    EXPECT_TRUE(messenger->queuedMessages().isEmpty());
    settle();
    EXPECT_TRUE(collector.batches.isEmpty());
}

} // namespace

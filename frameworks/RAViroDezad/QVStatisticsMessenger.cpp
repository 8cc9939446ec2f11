/*
 * Records usage messages in a bounded queue, mirrors the queue to a JSON file and posts it in
 * batches to one configured address. Posting appends a message under m_mutex, then asks for a save
 * on the serial queue m_io and for a delayed delivery on the messenger's own thread. deliver
 * checks the opt-in and the delegate before sending the oldest messages, and deliveryDone removes
 * the accepted ones by their ids. The shared messenger has a lock of its own and starts out as one
 * without an address, which records nothing.
 */
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <mutex>

namespace rr {

namespace {

constexpr int kTransferTimeoutMs = 30000;
// A queue file larger than a full queue could ever be was not written by us.
constexpr qint64 kMaxQueueFileSize = 4 * 1024 * 1024;
// Each recorded message carries a unique id under this key; deliveryDone needs it to find the
// messages that were sent.
const QString kMessageIdKey = QStringLiteral("message_id");

std::mutex sharedMutex;
std::shared_ptr<QVStatisticsMessenger> sharedInstance;

// One queue per program: the application and the AutoFill host each keep their own.
QString queuePathForThisProgram()
{
    QString program = QCoreApplication::applicationName();
    // Replacing other characters, path separators among them, keeps the file inside the Statistics
    // folder: "My App" becomes My_App.json. An empty name or one with a leading dot gets the fixed
    // name instead.
    program.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (program.isEmpty() || program.startsWith(QLatin1Char('.')))
        program = QStringLiteral("Rurureru");
    return Paths::applicationSupport() + QStringLiteral("/Statistics/") + program + QStringLiteral(".json");
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name that is not a literal address gives a null QHostAddress, so no name lookup takes
    // place and such hosts count as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QVStatisticsMessenger::QVStatisticsMessenger(const QUrl& collectionURL, const QString& uniqueID,
                                             QObject* parent)
    : QObject(parent), m_collectionURL(collectionURL), m_uniqueID(uniqueID),
      m_usable(isUsableCollectionURL(collectionURL)), m_queuePath(queuePathForThisProgram()),
      m_io(std::make_unique<SerialQueue>(QStringLiteral("statistics")))
{
    if (!collectionURL.isEmpty() && !m_usable)
        QVLog(QStringLiteral("Statistics are not collected: the collection address must use https"));
    // Messages kept from an earlier run are loaded only while the opt-in still holds; otherwise
    // their file is deleted. Without a usable address the file is left alone.
    if (m_usable && isRecording())
        loadQueue();
    else if (m_usable)
        QFile::remove(m_queuePath);
}

QVStatisticsMessenger::~QVStatisticsMessenger()
{
    // Writes still queued go to disk before the members they read go away.
    m_io.reset();
}

std::shared_ptr<QVStatisticsMessenger> QVStatisticsMessenger::create(const QUrl& collectionURL,
                                                                     const QString& uniqueID)
{
    return std::shared_ptr<QVStatisticsMessenger>(
        new QVStatisticsMessenger(collectionURL, uniqueID), [](QVStatisticsMessenger* messenger) {
            // The last reference may be dropped on any thread, but a QObject with timers and
            // network replies has to be destroyed on its own. Without an application object there
            // is no event loop to count on for deleteLater, so it is deleted directly.
            if (messenger->thread() == QThread::currentThread() || !QCoreApplication::instance())
                delete messenger;
            else
                messenger->deleteLater();
        });
}

std::shared_ptr<QVStatisticsMessenger> QVStatisticsMessenger::sharedMessenger()
{
    std::lock_guard lock(sharedMutex);
    // The empty address makes this placeholder unusable, so isRecording is false for it. After
    // setSharedMessenger(nullptr) the next call creates a new one.
    if (!sharedInstance)
        sharedInstance = create(QUrl(), QString());
    return sharedInstance;
}

void QVStatisticsMessenger::setSharedMessenger(std::shared_ptr<QVStatisticsMessenger> messenger)
{
    std::lock_guard lock(sharedMutex);
    sharedInstance = std::move(messenger);
}

QString QVStatisticsMessenger::nameForStatisticsAction(int action)
{
    return QStringLiteral("action_%1").arg(action);
}

void QVStatisticsMessenger::postAction(int action)
{
    if (const auto messenger = sharedMessenger())
        messenger->postString(nameForStatisticsAction(action), QVStatisticsMessageTypeAction);
}

bool QVStatisticsMessenger::isUsableCollectionURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QString QVStatisticsMessenger::productName() const
{
    QMutexLocker lock(&m_mutex);
    return m_productName;
}

void QVStatisticsMessenger::setProductName(const QString& productName)
{
    QMutexLocker lock(&m_mutex);
    m_productName = productName;
}

QVariantMap QVStatisticsMessenger::defaultPayload() const
{
    QMutexLocker lock(&m_mutex);
    return m_defaultPayload;
}

void QVStatisticsMessenger::setDefaultPayload(const QVariantMap& payload)
{
    QMutexLocker lock(&m_mutex);
    m_defaultPayload = payload;
}

bool QVStatisticsMessenger::isRecording() const
{
    // The preference is read on every call, so a change of the opt-in takes effect with the next
    // message or delivery.
    return m_usable && UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference);
}

void QVStatisticsMessenger::postString(const QString& text, int type)
{
    enqueue(QVariantMap{{QStringLiteral("action"), text}}, type);
}

void QVStatisticsMessenger::postObject(const QVariantMap& object, int type)
{
    enqueue(object, type);
}

void QVStatisticsMessenger::enqueue(QVariantMap message, int type)
{
    if (!isRecording())
        return;
    {
        // The lock must end with this block: scheduleSave takes the same non-recursive mutex and
        // would deadlock.
        QMutexLocker lock(&m_mutex);
        QVariantMap full = m_defaultPayload;
        // Entries of the message replace defaults with the same key.
        full.insert(message);
        // Ours last, so that no caller's entry can stand in for them.
        full.insert(QStringLiteral("uid"), m_uniqueID);
        full.insert(QStringLiteral("product"), m_productName);
        full.insert(QStringLiteral("type"), type);
        full.insert(QStringLiteral("timestamp"), Clock::current().now().toUTC().toString(Qt::ISODate));
        full.insert(kMessageIdKey, QUuid::createUuid().toString(QUuid::WithoutBraces));
        m_queue.append(QJsonObject::fromVariantMap(full));
        // When the queue is full the oldest message makes room: the 501st pushes out the first.
        while (m_queue.size() > kMaxQueuedMessages)
            m_queue.removeFirst();
    }
    scheduleSave();
    scheduleDelivery();
}

QList<QVariantMap> QVStatisticsMessenger::queuedMessages() const
{
    QMutexLocker lock(&m_mutex);
    QList<QVariantMap> messages;
    for (const QJsonObject& message : m_queue)
        messages.append(message.toVariantMap());
    return messages;
}

bool QVStatisticsMessenger::isDelivering() const
{
    return !m_reply.isNull();
}

// Writes are coalesced: one write, of the queue as it is when the write runs, serves every
// change made before it.
void QVStatisticsMessenger::scheduleSave()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_saveScheduled)
            return;
        m_saveScheduled = true;
    }
    m_io->async([this] {
        QJsonArray messages;
        {
            QMutexLocker lock(&m_mutex);
            // The flag is cleared under the same lock that covers the copy. A message added after
            // the copy therefore finds it false and schedules another write; clearing it later
            // could leave that message out of the file.
            m_saveScheduled = false;
            for (const QJsonObject& message : m_queue)
                messages.append(message);
        }
        // An empty queue is stored as no file at all.
        if (messages.isEmpty()) {
            QFile::remove(m_queuePath);
            return;
        }
        Error error;
        // A failed write is only logged. The queue stays in memory, and the next change tries
        // again.
        if (!Paths::ensureDirectory(QFileInfo(m_queuePath).absolutePath()) ||
            !AtomicFile::write(m_queuePath, QJsonDocument(messages).toJson(QJsonDocument::Compact), &error))
            QVLog(QStringLiteral("Unable to keep the statistics queue: %1")
                      .arg(error.localizedFailureReason()));
    });
}

void QVStatisticsMessenger::loadQueue()
{
    QFile file(m_queuePath);
    // A file that cannot be opened or is too large counts as an empty queue, as does content that
    // is not a JSON array.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxQueueFileSize)
        return;
    const QJsonArray messages = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& message : messages) {
        // Entries without an id are skipped, since deliveryDone could not match them after
        // sending.
        if (message.isObject() && message.toObject().contains(kMessageIdKey))
            m_queue.append(message.toObject());
    }
    while (m_queue.size() > kMaxQueuedMessages)
        m_queue.removeFirst();
}

void QVStatisticsMessenger::discardQueue()
{
    {
        QMutexLocker lock(&m_mutex);
        // This avoids a pointless write each time deliver runs without the opt-in. The file is
        // checked as well because one can exist while the queue in memory is empty.
        if (m_queue.isEmpty() && !QFile::exists(m_queuePath))
            return;
        m_queue.clear();
    }
    scheduleSave();
}

void QVStatisticsMessenger::scheduleDelivery()
{
    // The queued call moves the work to the messenger's thread, so m_deliveryScheduled needs no
    // lock and the timer starts on a thread that owns it. Posts made during the wait share the
    // running timer: with a delay of 30 seconds, messages posted at 0 and 10 seconds go out
    // together at 30.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_deliveryScheduled)
                return;
            m_deliveryScheduled = true;
            QTimer::singleShot(m_deliveryDelay, this, [this] {
                m_deliveryScheduled = false;
                deliver();
            });
        },
        Qt::QueuedConnection);
}

void QVStatisticsMessenger::flushMessageQueue()
{
    if (QThread::currentThread() == thread())
        deliver();
    else
        QMetaObject::invokeMethod(this, &QVStatisticsMessenger::deliver, Qt::QueuedConnection);
}

void QVStatisticsMessenger::deliver()
{
    // Only one request runs at a time, so the same messages are not sent twice in parallel.
    if (!m_usable || m_reply)
        return;
    // Someone who opted out since these were recorded does not want them sent later either.
    if (!isRecording()) {
        discardQueue();
        return;
    }
    QJsonArray batch;
    QStringList ids;
    {
        QMutexLocker lock(&m_mutex);
        // Messages are copied, not taken out; they stay queued until the server accepts them. A
        // queue of 250 goes out as 100, 100 and 50.
        for (const QJsonObject& message : m_queue.mid(0, kMaxMessagesPerDelivery)) {
            batch.append(message);
            ids.append(message.value(kMessageIdKey).toString());
        }
    }
    // The delegate is asked after the lock is released and only when there is something to send.
    // Without a delegate nothing is sent.
    if (batch.isEmpty() || !m_delegate || !m_delegate->shouldDeliverQueuedMessages())
        return;

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_collectionURL);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kTransferTimeoutMs);
    // The messages go to the configured address only, never where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("messages"), batch}}).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = m_network->post(request, body);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, ids] { deliveryDone(reply, ids); });
}

void QVStatisticsMessenger::deliveryDone(QNetworkReply* reply, const QStringList& sentIds)
{
    // The reply is still emitting its signal here, so it may only be deleted later. Clearing
    // m_reply before deliveryFinished lets a connected slot start a new delivery.
    reply->deleteLater();
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An unfollowed redirect finishes without a network error, so the status has to be checked
    // too. After a failure the batch stays queued and waits for the next post or flush; no retry
    // is scheduled here.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        QVLog(QStringLiteral("Statistics could not be delivered (HTTP status %1, %2)")
                  .arg(status)
                  .arg(reply->errorString()));
        emit deliveryFinished(0);
        return;
    }
    bool moreQueued = false;
    {
        QMutexLocker lock(&m_mutex);
        // Removal goes by id because the queue may have shifted during the request. If 100 of 500
        // messages were sent and 20 arrived meanwhile, the first 20 sent ones are already gone,
        // and cutting 100 from the front would lose 20 unsent messages.
        const QSet<QString> sent(sentIds.cbegin(), sentIds.cend());
        m_queue.removeIf([&sent](const QJsonObject& message) {
            return sent.contains(message.value(kMessageIdKey).toString());
        });
        moreQueued = !m_queue.isEmpty();
    }
    scheduleSave();
    emit deliveryFinished(static_cast<int>(sentIds.size()));
    // The next batch starts from the event loop and passes through deliver, so the opt-in and the
    // delegate are checked again.
    if (moreQueued)
        QTimer::singleShot(0, this, &QVStatisticsMessenger::deliver);
}

} // namespace rr

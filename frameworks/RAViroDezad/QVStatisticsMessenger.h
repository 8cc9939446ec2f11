#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace rr {

class SerialQueue;

// The key, in a program's settings, of the address statistics are sent to.
inline const QString QVAnonymousStatisticsCollectionURLKey =
    QStringLiteral("QVAnonymousStatisticsCollectionURLKey");
// The user's opt-in, a bool of the standard user defaults. Without it nothing is recorded.
inline const QString QKAnonymousStatisticsPreference = QStringLiteral("QKAnonymousStatisticsPreference");

// The message type of a user action.
inline constexpr int QVStatisticsMessageTypeAction = 3;

// The numbered user actions the statistics report, one number each; the number is what the
// collection service knows them by.
enum QVStatisticsAction : int {
    QVStatisticsActionLaunch = 1,
    QVStatisticsActionTouchIDEnabled = 2,
    QVStatisticsActionTouchIDDisabled = 3,
    QVStatisticsActionShowRecents = 8,
    QVStatisticsActionShowPreferences = 10,
    QVStatisticsActionSearch = 9,
    QVStatisticsActionPasswordChangeStarted = 11,
    QVStatisticsActionPasswordChangeFinished = 12,
    QVStatisticsActionLoginSettingsShown = 22,
    QVStatisticsActionAutolockEnabled = 23,
    QVStatisticsActionEditCategory = 27,
    QVStatisticsActionSelectCategory = 28,
    QVStatisticsActionNewCategory = 29,
    QVStatisticsActionRemoveCategories = 30,
    QVStatisticsActionNewEntry = 31,
    QVStatisticsActionNewNote = 32,
    QVStatisticsActionPasteEntries = 33,
    QVStatisticsActionEditEntry = 35,
    QVStatisticsActionRemoveEntries = 40,
    QVStatisticsActionEditFieldByDoubleClick = 42,
    QVStatisticsActionEditNote = 43,
    QVStatisticsActionLock = 49,
    QVStatisticsActionGetInfo = 50,
    QVStatisticsActionDragEntries = 57,
    QVStatisticsActionShowFavorites = 58,
    QVStatisticsActionSelectFavorite = 59,
    QVStatisticsActionToggleFavorite = 60,
    QVStatisticsActionIntegrityCheck = 63,
    QVStatisticsActionIntegrityCheckPassed = 64,
    QVStatisticsActionIntegrityCheckFoundIssues = 66,
    QVStatisticsActionPasteCategories = 67,
    QVStatisticsActionPasswordsChangedWhileEditing = 70,
    QVStatisticsActionPINsChangedWhileEditing = 71,
    QVStatisticsActionImportRurureruCSV = 78,
    QVStatisticsActionImportLastPassStyleCSV = 79, // LastPass, KeePass, RoboForm, Bitwarden
    QVStatisticsActionImportMSecure = 80,
    QVStatisticsActionImportCSV = 81,
    QVStatisticsActionExportCSV = 82,
    QVStatisticsActionExportRurureruCSV = 83,
    QVStatisticsActionExportPlainText = 84,
    QVStatisticsActionQuickLook = 85,
    QVStatisticsActionPasswordReviewEnabled = 87,
    QVStatisticsActionImportKeeper = 88,
    QVStatisticsActionImport1PasswordCSV = 91,
    QVStatisticsActionImportEnpass = 118,
    QVStatisticsActionImportDashlane = 120,
    QVStatisticsActionImport1PUX = 121,
    QVStatisticsActionSetupStatistics = 123,
};

class QVStatisticsDelegate {
  public:
    virtual ~QVStatisticsDelegate() = default;
    // Asked on the messenger's thread before every delivery; NO keeps the queue for later.
    virtual bool shouldDeliverQueuedMessages() = 0;
};

// Anonymous usage statistics. Messages are recorded only while the user has opted in and a
// collection address is configured; they wait in a bounded queue file of the application's
// folder and are sent, in batches, only when the delegate allows it. Only https addresses
// are used (http only to this machine, for tests).
//
// Posting is safe from any thread; delivery runs on the thread that made the messenger.
class QVStatisticsMessenger : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMaxQueuedMessages = 500;
    static constexpr int kMaxMessagesPerDelivery = 100;

    QVStatisticsMessenger(const QUrl& collectionURL, const QString& uniqueID, QObject* parent = nullptr);
    ~QVStatisticsMessenger() override;

    // The installed messenger; one that records nothing until a messenger is installed.
    static std::shared_ptr<QVStatisticsMessenger> sharedMessenger();
    static void setSharedMessenger(std::shared_ptr<QVStatisticsMessenger> messenger);
    // Makes a messenger owned by a shared pointer that deletes it on its own thread.
    static std::shared_ptr<QVStatisticsMessenger> create(const QUrl& collectionURL, const QString& uniqueID);

    // The name recorded for a numbered user action.
    static QString nameForStatisticsAction(int action);
    // Records a numbered user action on the shared messenger (type 3).
    static void postAction(int action);
    // An address messages may be sent to: https, or http to the loopback interface.
    static bool isUsableCollectionURL(const QUrl& url);

    QUrl collectionURL() const { return m_collectionURL; }
    QString uniqueID() const { return m_uniqueID; }
    QString productName() const;
    void setProductName(const QString& productName);
    QVariantMap defaultPayload() const;
    void setDefaultPayload(const QVariantMap& payload);
    QVStatisticsDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVStatisticsDelegate* delegate) { m_delegate = delegate; }
    // How long after a post the queue is offered for delivery.
    void setDeliveryDelay(int milliseconds) { m_deliveryDelay = milliseconds; }
    QString queueFilePath() const { return m_queuePath; }

    // Records one message: {"action": text} for postString, the object's entries for postObject.
    void postString(const QString& text, int type);
    void postObject(const QVariantMap& object, int type);
    // Offers the queue for delivery now (the delegate still decides).
    void flushMessageQueue();

    QList<QVariantMap> queuedMessages() const;
    bool isDelivering() const;

  signals:
    // A delivery attempt ended; delivered is the number of messages the server took.
    void deliveryFinished(int delivered);

  private:
    bool isRecording() const;
    void enqueue(QVariantMap message, int type);
    void scheduleSave();
    void scheduleDelivery();
    void deliver();
    void deliveryDone(QNetworkReply* reply, const QStringList& sentIds);
    void discardQueue();
    void loadQueue();

    const QUrl m_collectionURL;
    const QString m_uniqueID;
    const bool m_usable;
    const QString m_queuePath;
    QVStatisticsDelegate* m_delegate = nullptr;
    int m_deliveryDelay = 30000;

    mutable QMutex m_mutex;
    QString m_productName;
    QVariantMap m_defaultPayload;
    QList<QJsonObject> m_queue;
    bool m_saveScheduled = false;
    bool m_deliveryScheduled = false;

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<SerialQueue> m_io;
};

} // namespace rr

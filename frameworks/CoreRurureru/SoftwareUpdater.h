#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace rr {

class UserDefaults;

// One release announced by the update feed.
struct SoftwareUpdateItem {
    QString displayVersionString; // what users read ("1.2")
    QString versionString;        // the build the versions are compared by ("10200")
    QUrl downloadURL;
    QUrl releaseNotesURL;
};

enum class SoftwareUpdateCheckKind { UserInitiated, Scheduled };

struct SoftwareUpdateCheckResult {
    enum class Outcome { UpdateAvailable, UpToDate, NotConfigured, Unreachable, InvalidFeed, BadSignature };
    Outcome outcome = Outcome::NotConfigured;
    // The newest release of the feed, whenever the feed was read.
    std::optional<SoftwareUpdateItem> item;
};

// What the application decides around the updater: where the feed is, and which checks run.
class SoftwareUpdaterDelegate {
  public:
    virtual ~SoftwareUpdaterDelegate() = default;
    // Asked at each check, so that a change of channel applies to the next one.
    virtual QUrl feedURL() const = 0;
    virtual bool mayPerformUpdateCheck(SoftwareUpdateCheckKind kind) const
    {
        (void)kind;
        return true;
    }
    virtual void didSkipVersion(const SoftwareUpdateItem& item) { (void)item; }
};

// Shows what a check found; the application's alerts.
class SoftwareUpdaterUserDriver {
  public:
    virtual ~SoftwareUpdaterUserDriver() = default;
    virtual void showCheckResult(const SoftwareUpdateCheckResult& result, SoftwareUpdateCheckKind kind) = 0;
};

// Reads the update feed: an RSS document of releases, each an <item> with <version> (the build),
// <shortVersionString>, <releaseNotesLink> and an <enclosure url="...">, served over HTTPS with an
// Ed25519 signature of the whole document beside it (the feed's address plus ".sig", base64).
// The signature is checked before the feed is read. Installing is left to the package manager:
// the updater only finds the newest release. Main thread.
class SoftwareUpdater : public QObject {
    Q_OBJECT
  public:
    using Completion = std::function<void(const SoftwareUpdateCheckResult& result)>;

    // The base64 Ed25519 public key that signs the feed; unset by default.
    static inline const QString PublicKeyKey = QStringLiteral("QKUpdaterPublicKeyKey");
    // The build the user chose to skip; scheduled checks do not offer it again.
    static inline const QString SkippedVersionKey = QStringLiteral("QKUpdaterSkippedVersionKey");
    // Where earlier versions let a stored address override the channel's feed.
    static inline const QString FeedURLOverrideKey = QStringLiteral("QKUpdaterFeedURLOverrideKey");
    static constexpr int kTimeoutMs = 15000;
    static constexpr qint64 kMaximumFeedBytes = 1024 * 1024;
    static constexpr qint64 kMaximumSignatureBytes = 1024;
    static constexpr int kScheduledCheckIntervalMs = 24 * 60 * 60 * 1000;
    static constexpr int kFirstScheduledCheckDelayMs = 60 * 1000;

    SoftwareUpdater(QString currentVersionString, UserDefaults& defaults, SoftwareUpdaterDelegate* delegate,
                    SoftwareUpdaterUserDriver* userDriver, QObject* parent = nullptr);

    // Checks the public-key setting and schedules the background checks. False, with the
    // reason, when the key setting holds something that is not a key: no check runs then.
    bool startUpdater(Error* error = nullptr);
    bool isStarted() const { return m_started; }

    // The Check for Updates command: the driver shows the result, whatever it is.
    void checkForUpdates();
    void checkInBackground();
    // The check itself; the completion runs on the main thread. Refused kinds answer nothing.
    void check(SoftwareUpdateCheckKind kind, Completion completion);

    void skipVersion(const SoftwareUpdateItem& item);

    // The feed's newest release, or nothing when the document is not a readable feed.
    static std::optional<SoftwareUpdateItem> newestItemOfFeed(const QByteArray& feed);
    static bool isValidSignature(const QByteArray& document, const QByteArray& signatureBase64,
                                 const QByteArray& publicKey);

  private:
    using Fetched = std::function<void(std::optional<QByteArray> body)>;
    void fetch(const QUrl& url, qint64 maximumBytes, Fetched fetched);
    SoftwareUpdateCheckResult resultOfFeed(const QByteArray& feed, const QByteArray& signature,
                                           SoftwareUpdateCheckKind kind) const;
    std::optional<QByteArray> publicKey(Error* error) const;

    QString m_currentVersionString;
    UserDefaults& m_defaults;
    SoftwareUpdaterDelegate* m_delegate;
    SoftwareUpdaterUserDriver* m_userDriver;
    QNetworkAccessManager* m_network;
    QTimer* m_scheduledChecks;
    bool m_started = false;
};

} // namespace rr

/*
 * Checks a signed feed for a newer version and reports one outcome per check to the user driver. A
 * check asks the delegate for permission and the feed address, downloads the feed and then its
 * detached signature, verifies the signature over the exact bytes received, and only then parses
 * the XML and compares versions. The signing key and the skipped version live in the user defaults
 * and are read afresh for each check. The work is asynchronous on the Qt event loop, and scheduled
 * checks begin only after startUpdater.
 */
#include "frameworks/CoreRurureru/SoftwareUpdater.h"

#include "frameworks/CoreRurureru/QVAppVersion.h"
#include "frameworks/CoreRurureru/QVServiceURL.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QXmlStreamReader>

#include <sodium.h>

namespace rr {

namespace {

const QString kErrorDomain = QStringLiteral("SoftwareUpdaterErrorDomain");

// Only the path is extended, so a query stays behind it: "/feed.xml?c=1" becomes
// "/feed.xml.sig?c=1".
QUrl signatureURLOf(const QUrl& feed)
{
    QUrl url = feed;
    url.setPath(feed.path() + QStringLiteral(".sig"));
    return url;
}

// Only web addresses are offered to the user from a feed.
QUrl webURL(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return QVServiceURL::isAllowed(url) ? url : QUrl();
}

// Reads from an item's start tag to its end tag, which the loops in newestItemOfFeed rely on to
// find the next item. name() leaves out a namespace prefix, so prefixed and plain tags match
// alike. If a tag is repeated, the last one counts.
SoftwareUpdateItem readItem(QXmlStreamReader& reader)
{
    SoftwareUpdateItem item;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("version")) {
            item.versionString = reader.readElementText().trimmed();
        } else if (name == QLatin1String("shortVersionString")) {
            item.displayVersionString = reader.readElementText().trimmed();
        } else if (name == QLatin1String("releaseNotesLink")) {
            item.releaseNotesURL = webURL(reader.readElementText());
        } else if (name == QLatin1String("enclosure")) {
            item.downloadURL = webURL(reader.attributes().value(QLatin1String("url")).toString());
            // The address is in an attribute, but the element must still be consumed: otherwise
            // its end tag would end this loop and the rest of the item would be missed.
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    if (item.displayVersionString.isEmpty())
        item.displayVersionString = item.versionString;
    return item;
}

} // namespace

SoftwareUpdater::SoftwareUpdater(QString currentVersionString, UserDefaults& defaults,
                                 SoftwareUpdaterDelegate* delegate, SoftwareUpdaterUserDriver* userDriver,
                                 QObject* parent)
    : QObject(parent), m_currentVersionString(std::move(currentVersionString)), m_defaults(defaults),
      m_delegate(delegate), m_userDriver(userDriver), m_network(new QNetworkAccessManager(this)),
      m_scheduledChecks(new QTimer(this))
{
    // A redirect could lead anywhere: the feed's address is the one that was configured.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The timer repeats. It is started with the short first delay, and the first timeout switches
    // it to the regular interval.
    connect(m_scheduledChecks, &QTimer::timeout, this, [this] {
        m_scheduledChecks->setInterval(kScheduledCheckIntervalMs);
        checkInBackground();
    });
}

bool SoftwareUpdater::startUpdater(Error* error)
{
    // A missing key does not stop the start, since each check then answers NotConfigured. A key
    // that is set but malformed is an error the caller gets to see.
    if (m_defaults.objectForKey(PublicKeyKey).isValid() && !publicKey(error))
        return false;
    m_started = true;
    m_scheduledChecks->start(kFirstScheduledCheckDelayMs);
    return true;
}

std::optional<QByteArray> SoftwareUpdater::publicKey(Error* error) const
{
    // Any character outside the Base64 alphabet makes the result empty, so a damaged setting fails
    // the size test instead of yielding a different key. A proper key is 32 bytes, 44 characters
    // in Base64.
    const QByteArray key = QByteArray::fromBase64(m_defaults.stringForKey(PublicKeyKey).trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() == crypto_sign_PUBLICKEYBYTES)
        return key;
    if (error)
        *error =
            Error(kErrorDomain, 1, L("The update signing key setting does not hold an Ed25519 public key."));
    return std::nullopt;
}

void SoftwareUpdater::checkForUpdates()
{
    check(SoftwareUpdateCheckKind::UserInitiated, [this](const SoftwareUpdateCheckResult& result) {
        if (m_userDriver)
            m_userDriver->showCheckResult(result, SoftwareUpdateCheckKind::UserInitiated);
    });
}

void SoftwareUpdater::checkInBackground()
{
    check(SoftwareUpdateCheckKind::Scheduled, [this](const SoftwareUpdateCheckResult& result) {
        if (m_userDriver)
            m_userDriver->showCheckResult(result, SoftwareUpdateCheckKind::Scheduled);
    });
}

// When the delegate refuses, the completion is never called, so a caller must not wait for it. In
// the other cases the result comes through the event loop, after this method has returned.
void SoftwareUpdater::check(SoftwareUpdateCheckKind kind, Completion completion)
{
    if (m_delegate && !m_delegate->mayPerformUpdateCheck(kind))
        return;
    const auto answer = [this, completion](SoftwareUpdateCheckResult result) {
        QTimer::singleShot(0, this, [completion, result] { completion(result); });
    };
    const QUrl feed = m_delegate ? m_delegate->feedURL() : QUrl();
    if (!QVServiceURL::isAllowed(feed) || !publicKey(nullptr)) {
        // Nothing leaves the computer until both the feed and its key are configured.
        answer({SoftwareUpdateCheckResult::Outcome::NotConfigured, std::nullopt});
        return;
    }
    // The object may be destroyed while a download runs, so both steps test this pointer before
    // they use it.
    QPointer<SoftwareUpdater> self(this);
    fetch(feed, kMaximumFeedBytes, [self, feed, kind, answer](std::optional<QByteArray> document) {
        if (!self)
            return;
        if (!document) {
            answer({SoftwareUpdateCheckResult::Outcome::Unreachable, std::nullopt});
            return;
        }
        self->fetch(signatureURLOf(feed), kMaximumSignatureBytes,
                    [self, kind, answer, document](std::optional<QByteArray> signature) {
                        // A signature that could not be fetched is passed on as empty and ends as
                        // BadSignature; Unreachable is kept for the feed itself.
                        if (self)
                            answer(self->resultOfFeed(*document, signature.value_or(QByteArray()), kind));
                    });
    });
}

SoftwareUpdateCheckResult SoftwareUpdater::resultOfFeed(const QByteArray& feed, const QByteArray& signature,
                                                        SoftwareUpdateCheckKind kind) const
{
    using Outcome = SoftwareUpdateCheckResult::Outcome;
    // This must stay ahead of the parsing, so that the XML reader only gets bytes covered by the
    // signature. A missing key becomes an empty one, which isValidSignature refuses by its size.
    if (!isValidSignature(feed, signature, publicKey(nullptr).value_or(QByteArray()))) {
        QVLog("The update feed was not used: its signature is missing or not valid");
        return {Outcome::BadSignature, std::nullopt};
    }
    const std::optional<SoftwareUpdateItem> newest = newestItemOfFeed(feed);
    if (!newest) {
        QVLog("The update feed could not be read");
        return {Outcome::InvalidFeed, std::nullopt};
    }
    const QVAppVersion offered = QVAppVersion::versionWithString(newest->versionString);
    const bool newer = offered.isGreaterThan(QVAppVersion::versionWithString(m_currentVersionString));
    // Skipping silences scheduled checks only. On 1.2 with 1.3 skipped and offered, a scheduled
    // check answers UpToDate, while one started by the user answers UpdateAvailable. The match is
    // on the exact version text.
    const bool skipped = kind == SoftwareUpdateCheckKind::Scheduled &&
                         m_defaults.stringForKey(SkippedVersionKey) == newest->versionString;
    return {newer && !skipped ? Outcome::UpdateAvailable : Outcome::UpToDate, newest};
}

void SoftwareUpdater::skipVersion(const SoftwareUpdateItem& item)
{
    // One version is remembered at a time, so skipping another replaces it, and a later release is
    // offered again.
    m_defaults.setObject(item.versionString, SkippedVersionKey);
    if (m_delegate)
        m_delegate->didSkipVersion(item);
}

void SoftwareUpdater::fetch(const QUrl& url, qint64 maximumBytes, Fetched fetched)
{
    QNetworkReply* reply = QVServiceURL::get(*m_network, url, maximumBytes, kTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [reply, maximumBytes, fetched] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Redirects are not followed, so a 3xx answer counts as a failure here too. The address is
        // logged without its query.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            QVLog(QStringLiteral("Software update: %1 could not be fetched (%2)")
                      .arg(reply->url().toDisplayString(QUrl::RemoveQuery), QString::number(status)));
            fetched(std::nullopt);
            return;
        }
        // No more than the limit is handed on; a feed cut short there would no longer match its
        // signature.
        fetched(reply->read(maximumBytes));
    });
}

// Picks the highest version whatever the order of the items, across all channels; of two equal
// versions the first stays. The result is empty when no item is usable.
std::optional<SoftwareUpdateItem> SoftwareUpdater::newestItemOfFeed(const QByteArray& feed)
{
    QXmlStreamReader reader(feed);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss"))
        return std::nullopt;
    std::optional<SoftwareUpdateItem> newest;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("channel")) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("item")) {
                reader.skipCurrentElement();
                continue;
            }
            const SoftwareUpdateItem item = readItem(reader);
            const QVAppVersion version = QVAppVersion::versionWithString(item.versionString);
            // An item needs a readable version and an allowed download address; otherwise it is
            // passed over and the rest still count.
            if (!version.isValid() || !item.downloadURL.isValid())
                continue;
            if (!newest || version.isGreaterThan(QVAppVersion::versionWithString(newest->versionString)))
                newest = item;
        }
    }
    // The reader reports malformed or truncated XML only as it gets there, so items may have been
    // found already. They are discarded with the whole feed.
    if (reader.hasError())
        return std::nullopt;
    return newest;
}

bool SoftwareUpdater::isValidSignature(const QByteArray& document, const QByteArray& signatureBase64,
                                       const QByteArray& publicKey)
{
    // sodium_init returns 1 when the library is already initialized, so only a negative value is a
    // failure. The verify call takes bare pointers for key and signature, so both sizes must be
    // checked before it: 32 and 64 bytes.
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(document.constData()),
                                       static_cast<unsigned long long>(document.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace rr

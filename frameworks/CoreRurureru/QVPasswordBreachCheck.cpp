/*
 * Hashes a password, sends the first five digits to a range service and looks for the remaining
 * digits in the answer. check() turns away unusable input, starts the request and reports through
 * one completion; sha1Hex() and countForSuffix() do the parts that need no network. Failure is
 * kept apart from "not found", so a network error or an unreadable answer does not pass for a good
 * result.
 */
#include "frameworks/CoreRurureru/QVPasswordBreachCheck.h"

#include "frameworks/CoreRurureru/QVServiceURL.h"
#include "platform/foundation/SecureBytes.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace rr {

namespace {
// A SHA-1 has 40 hexadecimal digits, so 35 remain after the prefix.
constexpr int kSuffixLength = 40 - QVPasswordBreachCheck::kPrefixLength;
} // namespace

QUrl QVPasswordBreachCheck::configuredRangeURL(const UserDefaults& defaults, const QVBundledURLHandler& table)
{
    return QVServiceURL::configured(RangeURLKey, defaults, table);
}

QVPasswordBreachCheck::QVPasswordBreachCheck(QUrl rangeURL, QObject* parent)
    : QObject(parent), m_rangeURL(std::move(rangeURL)), m_network(new QNetworkAccessManager(this))
{
    // A redirect could take the prefix to another host: refused, as a failed check.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QVPasswordBreachCheck::~QVPasswordBreachCheck()
{
    // Replies are children of the manager; their finished handlers must not run any more.
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        // abort() emits finished, so disconnecting has to come first or the handler would still
        // call the completion.
        reply->disconnect(this);
        reply->abort();
    }
}

QByteArray QVPasswordBreachCheck::sha1Hex(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    const QByteArray hex = QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex().toUpper();
    wipe(utf8);
    return hex;
}

std::optional<qint64> QVPasswordBreachCheck::countForSuffix(const QByteArray& answer,
                                                            const QByteArray& suffix)
{
    bool sawLine = false;
    qint64 count = 0;
    for (QByteArray line : answer.split('\n')) {
        // Removes the carriage return left when lines end in CRLF.
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines without exactly 35 characters before the first colon, such as those of an
        // error page.
        if (colon != kSuffixLength)
            continue;
        bool isNumber = false;
        const qint64 seen = line.mid(colon + 1).toLongLong(&isNumber);
        if (!isNumber || seen < 0)
            continue;
        // Set before the comparison: one well-formed line shows that this is a range answer, so a
        // missing suffix means 0 rather than nothing.
        sawLine = true;
        if (line.left(colon).compare(suffix, Qt::CaseInsensitive) == 0)
            count = seen;
    }
    if (!sawLine)
        return std::nullopt;
    return count;
}

void QVPasswordBreachCheck::check(const QString& password, Completion completion)
{
    const auto finish = [completion](Result::Status status, qint64 count = 0) {
        if (completion)
            completion(Result{status, count});
    };
    // Here the completion runs before check() returns, unlike the answer to a request.
    if (password.isEmpty() || !QVServiceURL::isAllowed(m_rangeURL)) {
        finish(Result::Failed);
        return;
    }
    QByteArray hash = sha1Hex(password);
    const QString prefix = QString::fromLatin1(hash.left(kPrefixLength));
    QByteArray suffix = hash.mid(kPrefixLength);
    // The prefix and suffix are copies, so the whole hash can be wiped before the request starts.
    wipe(hash);

    QUrl url = m_rangeURL;
    QString path = url.path();
    // Addresses ending in "/range" and "/range/" both lead to "/range/" plus the prefix.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + prefix);
    QNetworkRequest request(url);
    // Asks for decoy lines, so the size of the answer tells an observer less about the prefix.
    request.setRawHeader("Add-Padding", "true");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Rurureru"));
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting finishes the reply with an error, so an answer above 4 MiB is reported as
        // Failed.
        if (received > kMaximumResponseBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, suffix, finish]() mutable {
        reply->deleteLater();
        const QByteArray answer = reply->read(kMaximumResponseBytes);
        const std::optional<qint64> count = countForSuffix(answer, suffix);
        wipe(suffix);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A refused redirect arrives without a network error; the status test is what turns it
        // into Failed.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            finish(Result::Failed);
            return;
        }
        if (!count)
            finish(Result::Failed);
        else
            finish(*count > 0 ? Result::Found : Result::NotFound, *count);
    });
}

} // namespace rr

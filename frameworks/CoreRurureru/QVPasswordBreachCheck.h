#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace rr {

class QVBundledURLHandler;
class UserDefaults;

// Asks a public breach service whether a password appeared in known data breaches, by
// k-anonymity: only the first 5 hexadecimal digits of the password's SHA-1 leave the machine;
// the service answers every suffix it knows under that prefix (padded with decoys) and the
// match is looked up here. Nothing of it is logged. Main thread; completions on the main thread.
class QVPasswordBreachCheck : public QObject {
    Q_OBJECT
  public:
    // The range service's address (the prefix is appended to it), a user default or the table.
    static inline const QString RangeURLKey = QStringLiteral("QVPwnedPasswordsRangeURLKey");
    static constexpr int kPrefixLength = 5;
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaximumResponseBytes = 4 * 1024 * 1024;

    struct Result {
        enum Status { NotFound, Found, Failed };
        Status status = Failed;
        qint64 count = 0; // times seen in breaches, when Found
    };
    using Completion = std::function<void(const Result& result)>;

    static QUrl configuredRangeURL(const UserDefaults& defaults, const QVBundledURLHandler& table);
    explicit QVPasswordBreachCheck(QUrl rangeURL, QObject* parent = nullptr);
    ~QVPasswordBreachCheck() override;

    const QUrl& rangeURL() const { return m_rangeURL; }
    // An empty password or no usable address fails at once. Requests still running when this
    // object goes away are dropped without calling their completion.
    void check(const QString& password, Completion completion);

    // Upper-case hexadecimal SHA-1 of the UTF-8 password.
    static QByteArray sha1Hex(const QString& password);
    // The count of suffix in a range answer ("SUFFIX:COUNT" lines); 0 when absent or only a
    // padding line; nothing when the answer holds no such line at all.
    static std::optional<qint64> countForSuffix(const QByteArray& answer, const QByteArray& suffix);

  private:
    QUrl m_rangeURL;
    QNetworkAccessManager* m_network;
};

} // namespace rr

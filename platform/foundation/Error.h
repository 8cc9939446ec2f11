#pragma once

#include <QString>
#include <QVariantMap>
#include <stdexcept>

namespace rr {

// An error value: domain, code, and texts a user can act on. Never carries a secret.
class Error {
  public:
    Error() = default;
    Error(QString domain, int code, QString localizedDescription, QString failureReason = {},
          QVariantMap userInfo = {});

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& localizedDescription() const { return m_description; }
    const QString& localizedFailureReason() const { return m_failureReason; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    bool isNull() const { return m_domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    // Description and failure reason joined, for an alert's informative text.
    QString fullText() const;

  private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QString m_failureReason;
    QVariantMap m_userInfo;
};

// The exceptions frameworks raise where the caller is expected to catch them.
class RurureruException : public std::runtime_error {
  public:
    explicit RurureruException(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

class DatabaseException : public RurureruException {
  public:
    DatabaseException(const QString& message, int sqliteCode = 0);
    int sqliteCode() const { return m_sqliteCode; }

  private:
    int m_sqliteCode;
};

class DataFormatException : public RurureruException {
  public:
    using RurureruException::RurureruException;
};

} // namespace rr

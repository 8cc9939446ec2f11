/*
 * Carries error texts for display and builds exceptions whose message is kept as UTF-8 in
 * std::runtime_error.
 */
#include "platform/foundation/Error.h"

namespace rr {

Error::Error(QString domain, int code, QString localizedDescription, QString failureReason,
             QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(localizedDescription)),
      m_failureReason(std::move(failureReason)), m_userInfo(std::move(userInfo))
{
}

QString Error::fullText() const
{
    // Either text may be missing: the one present is returned without a stray line break, and two
    // empty texts give an empty string.
    if (m_failureReason.isEmpty())
        return m_description;
    if (m_description.isEmpty())
        return m_failureReason;
    return m_description + QLatin1Char('\n') + m_failureReason;
}

RurureruException::RurureruException(const QString& message) : std::runtime_error(message.toStdString()) {}

DatabaseException::DatabaseException(const QString& message, int sqliteCode)
    : RurureruException(message), m_sqliteCode(sqliteCode)
{
}

} // namespace rr

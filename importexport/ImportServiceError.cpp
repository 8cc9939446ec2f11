/*
 * Turns failures met during an import into Error values of one domain. Exceptions carry a name, a
 * reason and a user-info map, of which only the reason text reaches the Error; a reader failure
 * comes with a description chosen by the caller.
 */
#include "importexport/ImportServiceError.h"

#include "platform/foundation/Localization.h"

namespace rr {

const QString ImportServiceErrorDomain = QStringLiteral("ImportServiceErrorDomain");

NamedException::NamedException(QString name, const QString& reason, QVariantMap userInfo)
    : RurureruException(reason), m_name(std::move(name)), m_userInfo(std::move(userInfo))
{
}

ISDataFormatException::ISDataFormatException(const QString& reason, QVariantMap userInfo)
    : NamedException(QStringLiteral("Data Format Exception"), reason, std::move(userInfo))
{
}

Error importErrorForException(const std::exception& exception)
{
    const QString reason = QString::fromUtf8(exception.what());
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so a
    // std::runtime_error falls through to code 2, while classes derived from ISDataFormatException
    // also get code 1.
    if (dynamic_cast<const ISDataFormatException*>(&exception))
        return Error(ImportServiceErrorDomain, ImportServiceFormatError,
                     L("Format error reading import data"), reason);
    return Error(ImportServiceErrorDomain, ImportServiceUnexpectedError,
                 L("An unexpected error occurred during import"), reason);
}

Error importErrorForUnreadableFile(const QString& description, const Error& readerError)
{
    return Error(ImportServiceErrorDomain, ImportServiceUnreadableFile, description,
                 readerError.localizedDescription());
}

} // namespace rr

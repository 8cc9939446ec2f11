#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantMap>

namespace rr {

// The error domain of every import failure the user is shown.
extern const QString ImportServiceErrorDomain;

enum ImportServiceErrorCode {
    ImportServiceFormatError = 1,      // malformed import data
    ImportServiceUnexpectedError = 2,  // anything else that stopped an import
    ImportServiceUnreadableFile = -13, // the CSV reader failed inside an importer that wraps its error
};

// An exception with a name and a reason, as imports and exports raise them; the reason is what
// the user is shown, so it never holds a value from the vault.
class NamedException : public RurureruException {
  public:
    NamedException(QString name, const QString& reason, QVariantMap userInfo = {});
    const QString& name() const { return m_name; }
    QString reason() const { return message(); }
    const QVariantMap& userInfo() const { return m_userInfo; }

  private:
    QString m_name;
    QVariantMap m_userInfo;
};

// Raised by importers on malformed input.
class ISDataFormatException : public NamedException {
  public:
    explicit ISDataFormatException(const QString& reason, QVariantMap userInfo = {});
    static ISDataFormatException exceptionWithReason(const QString& reason, QVariantMap userInfo = {})
    {
        return ISDataFormatException(reason, std::move(userInfo));
    }
};

// The domain's error for an exception that ended an import: code 1 for a format exception,
// code 2 for any other, the exception's text as failure reason.
Error importErrorForException(const std::exception& exception);

// Code -13: a reader failure inside an importer that wraps it, with the reader's message as reason.
Error importErrorForUnreadableFile(const QString& description, const Error& readerError);

} // namespace rr

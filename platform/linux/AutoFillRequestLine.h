#pragma once

#include "platform/linux/CredentialProviderRequest.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace rr {

// The host's JSON-lines form: one request object a line in, one answer object a line out. It is
// what tests and a browser bridge speak; README.md describes it.
class AutoFillRequestLine {
  public:
    struct Parsed {
        QString id;
        std::optional<CredentialProviderRequest> request; // none: error says why
        QString error;
    };
    static Parsed parse(const QByteArray& line);
    // The answer line, without its line break.
    static QByteArray answerLine(const QString& id, const CredentialProviderAnswer& answer);
    static QByteArray errorLine(const QString& id, const QString& message);
};

} // namespace rr

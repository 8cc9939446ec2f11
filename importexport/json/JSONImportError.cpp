/*
 * Turns a failed load into the error an import reports, and an import URL into the byte path that
 * the loaders open.
 */
#include "importexport/json/JSONImportError.h"

#include "platform/foundation/Localization.h"

#include <QFile>

namespace rr {

const QString JSONDecodingErrorDomain = QStringLiteral("JSONDecodingErrorDomain");

Error errorForJSONLoadFailure(const json::LoadError& failure)
{
    QString description;
    // Without a default case the compiler can warn when a new kind has no description.
    switch (failure.kind) {
    case json::LoadError::Kind::Unreadable:
        description = L("The file could not be read");
        break;
    case json::LoadError::Kind::CorruptData:
        description = L("The file is not valid JSON");
        break;
    case json::LoadError::Kind::WrongShape:
        description = L("The file does not have the expected layout");
        break;
    }
    return Error(JSONDecodingErrorDomain, int(failure.kind), description,
                 QString::fromStdString(failure.message));
}

std::string localPathForLoader(const QUrl& url)
{
    // toLocalFile gives an empty string for a URL that is not a local file, and the result is then
    // empty too.
    return QFile::encodeName(url.toLocalFile()).toStdString();
}

} // namespace rr

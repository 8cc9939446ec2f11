#pragma once

#include "importexport/json/JSONDecoding.h"
#include "platform/foundation/Error.h"

#include <QUrl>

namespace rr {

extern const QString JSONDecodingErrorDomain;

// The loader's failure as the error an import reports: the code is the kind of failure, the
// reason names the file's problem (and its path in the document).
Error errorForJSONLoadFailure(const json::LoadError& failure);

// The local path of an import URL in the file system's encoding, for the plain C++ loaders.
std::string localPathForLoader(const QUrl& url);

} // namespace rr

#pragma once

#include <QString>

namespace rr {

// Looks up a user-visible text by its English text, in the one translation context
// shared by code that is not a QObject.
QString L(const char* englishText);
QString L(const char* englishText, const char* disambiguation);

} // namespace rr

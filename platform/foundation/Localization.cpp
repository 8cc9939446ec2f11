/*
 * Looks up texts in Qt's installed translators; without a translation the English text itself
 * comes back.
 */
#include "platform/foundation/Localization.h"

#include <QCoreApplication>

namespace rr {

QString L(const char* englishText)
{
    return QCoreApplication::translate("Rurureru", englishText);
}

QString L(const char* englishText, const char* disambiguation)
{
    return QCoreApplication::translate("Rurureru", englishText, disambiguation);
}

} // namespace rr

/*
 * Turns an Error into a map with four keys and back again. A null error becomes an empty map,
 * which reads back as a null error; so does a map without a domain text or a numeric code.
 */
#include "frameworks/CoreRurureru/QVErrorDictionary.h"

namespace rr::QVErrorDictionary {

namespace {
// These keys end up in stored settings, so renaming one makes errors saved earlier unreadable.
const QString kDomain = QStringLiteral("domain");
const QString kCode = QStringLiteral("code");
const QString kDescription = QStringLiteral("localizedDescription");
const QString kFailureReason = QStringLiteral("localizedFailureReason");
} // namespace

QVariantMap dictionaryForError(const Error& error)
{
    if (error.isNull())
        return {};
    // userInfo stays out: it may hold anything, and this form is written to the settings file.
    return {{kDomain, error.domain()},
            {kCode, error.code()},
            {kDescription, error.localizedDescription()},
            {kFailureReason, error.localizedFailureReason()}};
}

Error errorForDictionary(const QVariantMap& dictionary)
{
    const QVariant domain = dictionary.value(kDomain);
    const QVariant code = dictionary.value(kCode);
    if (domain.typeId() != QMetaType::QString || domain.toString().isEmpty())
        return {};
    bool isNumber = false;
    // toInt() also takes a code that came back as text: "12" reads as 12, while a missing code
    // leaves isNumber false.
    const int number = code.toInt(&isNumber);
    if (!isNumber)
        return {};
    return Error(domain.toString(), number, dictionary.value(kDescription).toString(),
                 dictionary.value(kFailureReason).toString());
}

} // namespace rr::QVErrorDictionary

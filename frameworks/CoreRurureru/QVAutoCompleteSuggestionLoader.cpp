/*
 * Answers a request for suggestions along one of two paths chosen by the complete type. Vault
 * values are read by an SQL query on a background queue, and the completion runs there. Password
 * requests gather local weakness warnings and, if enabled, wait for the breach check before
 * delivering both in one list. A request that has nothing to offer still gets its completion, with
 * an empty list.
 */
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVPasswordBreachCheck.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace rr {

namespace {

// A LIKE pattern for values starting with text, for "LIKE ? ESCAPE '\'".
QString likePrefixPattern(const QString& text)
{
    // The backslash has to be doubled first; done last, it would also double the ones added for %
    // and _. Typed text 50%_a becomes the pattern 50\%\_a%, where the final % is the sole
    // wildcard.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return escaped + QLatin1Char('%');
}

// The label condition is checked in SQL too, so a label changed to a secret since the caller
// read it never lends its values.
const QString kValuesSQL = QStringLiteral(
    "SELECT f.value, COUNT(*) AS uses FROM fields f JOIN types t ON t.id = f.type_id "
    "WHERE f.type_id = ? AND t.is_masked = 0 AND t.mode NOT IN ('password', 'pin', 'totp', 'note') "
    "AND f.value <> '' AND f.value <> ? AND f.value LIKE ? ESCAPE '\\' "
    "GROUP BY f.value ORDER BY uses DESC, f.value COLLATE NOCASE LIMIT ?;");

} // namespace

QVAutoCompleteSuggestionLoader::QVAutoCompleteSuggestionLoader()
    : QVAutoCompleteSuggestionLoader(
          VeilDBManager::sharedManager(),
          std::make_shared<QVPasswordBreachCheck>(QVPasswordBreachCheck::configuredRangeURL(
              UserDefaults::standardUserDefaults(), QVBundledURLHandler::sharedHandler())))
{
}

QVAutoCompleteSuggestionLoader::QVAutoCompleteSuggestionLoader(
    VeilDBManager& manager, std::shared_ptr<QVPasswordBreachCheck> breachCheck)
    : m_manager(manager), m_breachCheck(std::move(breachCheck))
{
}

QVAutoCompleteSuggestionLoader::~QVAutoCompleteSuggestionLoader() = default;

// Answers from the label as the caller holds it in memory. The masked check and the four modes
// mirror the condition in kValuesSQL, so a new secret mode has to be added in both places.
bool QVAutoCompleteSuggestionLoader::labelOffersSuggestions(const DMType& type)
{
    const QString& mode = type.mode();
    return !type.is_masked() && mode != DMModePasswordMode && mode != DMModePINMode &&
           mode != DMModeTOTPMode && mode != DMModeNoteMode;
}

// The count is used for BreachFound alone; a type other than the two definite answers reads as an
// incomplete check.
QString QVAutoCompleteSuggestionLoader::breachResultText(int resultType, qint64 count)
{
    switch (resultType) {
    case QVCompletionResult::BreachNotFound:
        return L("This password was not found in known data breaches");
    case QVCompletionResult::BreachFound:
        return L("This password appeared %1 times in data breaches").arg(count);
    default:
        return L("The breach check could not be completed");
    }
}

void QVAutoCompleteSuggestionLoader::loadDataForCompleteType(int completeType,
                                                             const std::shared_ptr<DMType>& fieldType,
                                                             const QString& text, Completion completion)
{
    if (!completion)
        return;
    switch (completeType) {
    case PasswordTyping:
    case PasswordReview:
        loadPasswordResults(text, std::move(completion));
        return;
    case Standard:
    case FetchlingAction:
        loadVaultValues(completeType, fieldType, text, std::move(completion));
        return;
    default:
        completion({});
    }
}

void QVAutoCompleteSuggestionLoader::loadVaultValues(int completeType,
                                                     const std::shared_ptr<DMType>& fieldType,
                                                     const QString& text, Completion completion)
{
    // An action field lists its label's values from the first focus; other fields once typed.
    if (!fieldType || fieldType->key().isEmpty() || !labelOffersSuggestions(*fieldType) ||
        (completeType == Standard && text.isEmpty())) {
        completion({});
        return;
    }
    // The order follows the question marks in kValuesSQL: label, the exact text to leave out
    // (offering what is already typed helps nobody), the prefix pattern, the row limit.
    const QVariantList params{fieldType->key(), text, likePrefixPattern(text), kMaximumSuggestions};
    // The job captures the manager and not the loader, so it can finish after the loader is gone;
    // the manager itself has to outlive it.
    VeilDBManager* manager = &m_manager;
    Dispatch::global(Priority::Default, [manager, params, completion = std::move(completion)] {
        QList<QVCompletionResult> results;
        Error error;
        const SQLRows rows = manager->rowsFor(kValuesSQL, params, &error);
        // A failed read is logged and not passed on: the caller sees the rows that came back, if
        // there are any.
        if (!error.isNull())
            QVLog(QStringLiteral("Suggestions could not be read: %1").arg(error.localizedDescription()));
        for (const SQLRow& row : rows)
            results.append(
                QVCompletionResult::resultForType(QVCompletionResult::Plain, row.value(0).toString()));
        completion(results);
    });
}

void QVAutoCompleteSuggestionLoader::loadPasswordResults(const QString& text, Completion completion)
{
    QList<QVCompletionResult> warnings;
    for (const QString& warning : m_strength.weaknessWarnings(text))
        warnings.append(QVCompletionResult::resultForType(QVCompletionResult::Plain, warning));
    // Without a breach check the warnings are delivered at once, on the caller's thread.
    if (!m_showPwnedWarnings || text.isEmpty() || !m_breachCheck) {
        completion(warnings);
        return;
    }
    // A weak pointer does not keep the loader alive; once the loader is destroyed it expires, and
    // the completion is then not called at all.
    std::weak_ptr<bool> alive = m_alive;
    m_breachCheck->check(text, [alive, warnings, completion](const QVPasswordBreachCheck::Result& result) {
        if (alive.expired())
            return;
        // Starts from the inconclusive type, so a status other than NotFound or Found is never
        // shown as a clean answer.
        int type = QVCompletionResult::BreachWarning;
        if (result.status == QVPasswordBreachCheck::Result::NotFound)
            type = QVCompletionResult::BreachNotFound;
        else if (result.status == QVPasswordBreachCheck::Result::Found)
            type = QVCompletionResult::BreachFound;
        QList<QVCompletionResult> results{
            QVCompletionResult::resultForType(type, breachResultText(type, result.count))};
        completion(results + warnings);
    });
}

} // namespace rr

/*
 * Turns an action string into the text to type and works out its waits. Marks and references are
 * replaced through one table; the caller then cuts the result at one wait at a time and comes back
 * with the remainder. Cutting and totalling use the same pattern, so they agree on what counts as
 * a wait.
 */
#include "hotkeypanel/QKFetchlingAction.h"

#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/Localization.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace rr::QKFetchlingAction {

namespace {
const QRegularExpression& waitPattern()
{
    // Only digits and at most one point fit, so "<wait-1>" is no wait and stays in the text.
    static const QRegularExpression pattern(QStringLiteral("<wait(\\d*\\.{0,1}\\d*)>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

double roundToHundredths(double seconds)
{
    return std::round(seconds * 100.0) / 100.0; // halves away from zero
}

double secondsOfNumber(const QString& number)
{
    if (number.isEmpty())
        return 5.0;
    // "1.", ".5" and a lone "." all read as numbers; the lone point is 0.
    bool ok = false;
    const double value = (number == QStringLiteral(".") ? QStringLiteral("0") : number).toDouble(&ok);
    // A number too large for a double fails to convert and counts as 0.
    return ok ? value : 0.0;
}
} // namespace

QString typedTextOfField(const DMField& field)
{
    return field.isTOTP() ? currentTOTPCode(field.value()) : field.value();
}

QString replaceActionsAndFields(const QString& action, const QList<DMFieldPtr>& shownFields)
{
    QList<std::pair<QString, QString>> table = {{QStringLiteral("<tab>"), QStringLiteral("\t")},
                                                {QStringLiteral("<enter>"), QStringLiteral("\r")},
                                                {QStringLiteral("<space>"), QStringLiteral(" ")}};
    // The comparison here heeds letter case, while the replacement does not. Labels "Email" and
    // "email" therefore both enter the table, but the earlier one replaces every spelling in the
    // action, so the first field still wins.
    auto hasMark = [&](const QString& mark) {
        for (const auto& entry : table) {
            if (entry.first == mark)
                return true;
        }
        return false;
    };
    const QString twoStepCode = L("2-Step Code");
    for (const DMFieldPtr& field : shownFields) {
        if (!field || !field->type())
            continue;
        QString name = field->type()->name();
        if (name.toLower() == QStringLiteral("totp"))
            name = twoStepCode;
        QStringList references = {QStringLiteral("#[%1]").arg(name)};
        // A two-step field answers to its localized label and to "#[totp]", so an action using the
        // latter works in every interface language.
        if (name == twoStepCode)
            references << QStringLiteral("#[totp]");
        const QString text = typedTextOfField(*field);
        for (const QString& reference : references) {
            if (!hasMark(reference))
                table.append({reference, text});
        }
    }
    QString result = action;
    for (const auto& [mark, text] : std::as_const(table))
        result.replace(mark, text, Qt::CaseInsensitive);
    return result;
}

std::optional<Split> splitStringByWait(const QString& text)
{
    const QRegularExpressionMatch match = waitPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // "a<wait1.5>b<wait2>c" gives 1.5, "a" and "b<wait2>c"; later waits stay in the remainder.
    return Split{roundToHundredths(secondsOfNumber(match.captured(1))), text.left(match.capturedStart()),
                 text.mid(match.capturedEnd())};
}

double totalWaitTime(const QString& action)
{
    float total = 0;
    for (auto it = waitPattern().globalMatch(action); it.hasNext();)
        total += float(secondsOfNumber(it.next().captured(1)));
    // Rounding also removes the residue of the single-precision sum: "<wait1.5>x<wait>" gives 1.5
    // + 5 = 6.5.
    return roundToHundredths(double(total));
}

std::optional<QString> defaultActionForEntry(const QList<DMFieldPtr>& entryFields)
{
    if (entryFields.isEmpty())
        return std::nullopt;
    const QLocale locale;
    const QString username = locale.toLower(L("username"));
    const QString login = locale.toLower(L("login"));
    QString passwordLabel, userLabel;
    for (const DMFieldPtr& field : entryFields) {
        if (!field || !field->type())
            continue;
        const QString name = field->type()->name();
        if (passwordLabel.isEmpty() && (field->isPassword() || field->isPIN())) {
            passwordLabel = name;
            continue;
        }
        const QString lowered = locale.toLower(name);
        const bool plainNamed =
            field->type()->mode() == DMModePlainText && (lowered == username || lowered == login);
        if (userLabel.isEmpty() && (field->isEmail() || plainNamed))
            userLabel = name;
    }
    if (passwordLabel.isEmpty() || userLabel.isEmpty())
        return std::nullopt;
    // Lowercased labels still resolve, because the replacement ignores case. Both go in through
    // one arg call, so a "%2" inside a label is not taken for a placeholder.
    return QStringLiteral("#[%1]<tab>#[%2]<enter>")
        .arg(locale.toLower(userLabel), locale.toLower(passwordLabel));
}

} // namespace rr::QKFetchlingAction

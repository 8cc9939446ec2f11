/*
 * Resolves label modes from two sources: the vault's modes table and a built-in list with
 * localized names. modeWithValue asks an unlocked vault first, then the list, and at last uses the
 * value as its own name, so a lookup by value does not come back empty-handed.
 */
#include "frameworks/RAViroDezad/DMMode.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"

namespace rr {

QList<DMMode> DMMode::builtInModes()
{
    return {
        {DMModePlainText, L("Plain Text")},
        {DMModePasswordMode, L("Password")},
        {DMModeEmailMode, L("Email")},
        {DMModeURLMode, L("URL / Website")},
        {DMModePhoneMode, L("Phone Number")},
        {DMModePINMode, L("PIN")},
        {DMModeNumberMode, L("Number")},
        {DMModeDateMode, L("Date")},
        {DMModeNoteMode, L("Note")},
        {DMModeTOTPMode, L("2-Step Code")},
        {DMModeFetchlingActionMode, L("Fetchling Action")},
    };
}

QList<DMMode> DMMode::getModes()
{
    QList<DMMode> modes;
    DataModel::manager().forEachCursor(QStringLiteral("SELECT id, name FROM modes ORDER BY name;"), {},
                                       [&](const SQLCursor& row) { modes.append({row.text(0), row.text(1)}); });
    return modes;
}

DMMode DMMode::defaultMode() { return modeWithValue(DMModePlainText); }

DMMode DMMode::modeWithValue(const QString& value)
{
    if (DataModel::manager().isDatabaseUnlocked()) {
        const QVariant name =
            DataModel::manager().getScalar(QStringLiteral("SELECT name FROM modes WHERE id = ?;"), {value});
        if (name.isValid())
            return {value, name.toString()};
    }
    // Reached when the vault is locked or has no row for the value.
    for (const DMMode& mode : builtInModes())
        if (mode.value() == value)
            return mode;
    // An unknown value such as "foo" becomes a mode named "foo"; DMType::writeChanges stores that
    // name when it adds a missing mode row.
    return {value, value};
}

DMMode DMMode::modeWithValueAndName(const QString& value, const QString& name) { return {value, name}; }

} // namespace rr

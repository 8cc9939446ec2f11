#pragma once

#include <QList>
#include <QString>

namespace rr {

// The kinds of label: how a label's values are shown, masked, opened and copied.
inline const QString DMModePlainText = QStringLiteral("field");
inline const QString DMModePasswordMode = QStringLiteral("password");
inline const QString DMModeEmailMode = QStringLiteral("email");
inline const QString DMModeURLMode = QStringLiteral("url");
inline const QString DMModePhoneMode = QStringLiteral("phone");
inline const QString DMModePINMode = QStringLiteral("pin");
inline const QString DMModeNumberMode = QStringLiteral("number");
inline const QString DMModeDateMode = QStringLiteral("date");
inline const QString DMModeNoteMode = QStringLiteral("note");
inline const QString DMModeTOTPMode = QStringLiteral("totp");
// The hot-key panel's action texts.
inline const QString DMModeFetchlingActionMode = QStringLiteral("fetchling");

// A label mode: its constant (value) and its display name.
class DMMode {
public:
    DMMode() = default;
    DMMode(QString value, QString name) : m_value(std::move(value)), m_name(std::move(name)) {}

    const QString& value() const { return m_value; }
    const QString& name() const { return m_name; }
    bool isValid() const { return !m_value.isEmpty(); }
    bool operator==(const DMMode& other) const { return m_value == other.m_value; }

    // The modes stored in the vault.
    static QList<DMMode> getModes();
    static DMMode defaultMode();
    // The vault's mode of that constant, or the built-in one.
    static DMMode modeWithValue(const QString& value);
    static DMMode modeWithValueAndName(const QString& value, const QString& name);
    // Every mode this program knows, with localized names.
    static QList<DMMode> builtInModes();

private:
    QString m_value;
    QString m_name;
};

} // namespace rr

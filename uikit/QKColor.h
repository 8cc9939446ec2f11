#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QPalette;

namespace rr {

// A colour as the kit's controls keep it: either fixed, or a name in the colour registry that is
// resolved each time it is used, so that a control follows a change between light and dark.
class QKColor {
  public:
    QKColor() = default;
    QKColor(const QColor& fixed);   // NOLINT: a fixed colour is a colour
    QKColor(Qt::GlobalColor fixed); // NOLINT

    static QKColor named(const QString& name);
    static QKColor clear() { return QKColor(Qt::transparent); }

    bool isNamed() const { return !m_name.isEmpty(); }
    // Neither named nor a valid fixed colour: the default-constructed colour.
    bool isNull() const { return !isNamed() && !m_fixed.isValid(); }
    const QString& name() const { return m_name; }

    // The colour for the application's current appearance, or for a widget's palette.
    QColor resolve() const;
    QColor resolve(const QWidget* widget) const;
    QColor resolve(const QPalette& palette) const;

    bool operator==(const QKColor& other) const = default;

  private:
    QColor m_fixed;
    QString m_name;
};

} // namespace rr

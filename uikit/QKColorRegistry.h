#pragma once

#include <QColor>
#include <QHash>
#include <QPalette>
#include <QSet>
#include <QString>

namespace rr {

// The application's named colours, each with a light and a dark value or taken from a palette
// role. The kit's own names come from ":/uikit/colors.json"; other folders add theirs with
// registerColors().
class QKColorRegistry {
  public:
    enum class Appearance { System, Light, Dark };

    static QKColorRegistry& shared();

    // An invalid colour, and one log line, for a name nobody registered.
    QColor color(const QString& name) const;
    QColor color(const QString& name, const QPalette& palette) const;
    bool contains(const QString& name) const { return m_entries.contains(name); }
    QStringList names() const { return m_entries.keys(); }

    void registerColor(const QString& name, const QColor& light, const QColor& dark);
    // A JSON object of names, each {"light": "#rrggbb", "dark": "#rrggbb"} or {"palette": "Role"}.
    // Returns false, and registers nothing, when the file cannot be read or holds a bad entry.
    bool registerColors(const QString& jsonPath);

    // Light or dark follows the palette's window colour unless forced (preferences, tests).
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return m_appearance; }
    bool isDark(const QPalette& palette) const;

  private:
    QKColorRegistry();

    struct Entry {
        QColor light;
        QColor dark;
        int paletteRole = -1;
    };
    QHash<QString, Entry> m_entries;
    Appearance m_appearance = Appearance::System;
    mutable QSet<QString> m_reportedUnknown;
};

} // namespace rr

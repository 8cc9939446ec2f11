/*
 * Resolves colour names for a palette and loads their definitions from JSON. A lookup takes either
 * a palette role's colour or the light or dark value chosen by isDark(). The kit's own list is
 * read when the registry is first used; a later registration under the same name replaces the
 * entry.
 */
#include "uikit/QKColorRegistry.h"

#include "platform/foundation/Log.h"
#include "uikit/QKResources.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QWidget>

namespace rr {

namespace {

std::optional<QColor> parseColor(const QJsonValue& value)
{
    const QString text = value.toString();
    if (!QColor::isValidColorName(text))
        return std::nullopt;
    return QColor::fromString(text);
}

// The range check also turns away NColorRoles, which is a key of the enum but not a colour.
std::optional<int> parsePaletteRole(const QJsonValue& value)
{
    bool ok = false;
    const int role = QMetaEnum::fromType<QPalette::ColorRole>().keyToValue(value.toString().toLatin1(), &ok);
    if (!ok || role < 0 || role >= QPalette::NColorRoles)
        return std::nullopt;
    return role;
}

} // namespace

QKColorRegistry& QKColorRegistry::shared()
{
    static QKColorRegistry registry;
    return registry;
}

QKColorRegistry::QKColorRegistry()
{
    // Comes before the list is opened, because the list is read from a resource path.
    QKEnsureResources();
    if (!registerColors(QStringLiteral(":/uikit/colors.json")))
        QVLog("The kit's colour list could not be read");
}

QColor QKColorRegistry::color(const QString& name) const
{
    return color(name, QGuiApplication::palette());
}

QColor QKColorRegistry::color(const QString& name, const QPalette& palette) const
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd()) {
        // Names are resolved at every paint, so an unknown one is remembered and logged only once.
        if (!m_reportedUnknown.contains(name)) {
            m_reportedUnknown.insert(name);
            QVLog(QStringLiteral("Unknown colour name \"%1\"").arg(name));
        }
        return {};
    }
    // A role of -1 marks a light and dark pair. Role entries come straight from the palette, so a
    // forced appearance does not change them.
    if (it->paletteRole >= 0)
        return palette.color(QPalette::ColorRole(it->paletteRole));
    return isDark(palette) ? it->dark : it->light;
}

void QKColorRegistry::registerColor(const QString& name, const QColor& light, const QColor& dark)
{
    m_entries.insert(name, Entry{light, dark});
}

bool QKColorRegistry::registerColors(const QString& jsonPath)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;

    // Entries are gathered apart and merged at the end, so a bad one late in the list leaves the
    // registry as it was.
    QHash<QString, Entry> parsed;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject definition = it.value().toObject();
        Entry entry;
        // When an entry has both forms, "palette" wins. A value that is not an object reads as an
        // empty one and fails the light and dark check.
        if (definition.contains(QLatin1String("palette"))) {
            const auto role = parsePaletteRole(definition.value(QLatin1String("palette")));
            if (!role)
                return false;
            entry.paletteRole = *role;
        } else {
            const auto light = parseColor(definition.value(QLatin1String("light")));
            const auto dark = parseColor(definition.value(QLatin1String("dark")));
            if (!light || !dark)
                return false;
            entry.light = *light;
            entry.dark = *dark;
        }
        parsed.insert(it.key(), entry);
    }
    m_entries.insert(parsed);
    return true;
}

void QKColorRegistry::setAppearance(Appearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    // Named colours are resolved while painting: a repaint is all a change needs.
    for (QWidget* widget : QApplication::allWidgets())
        widget->update();
}

bool QKColorRegistry::isDark(const QPalette& palette) const
{
    switch (m_appearance) {
    case Appearance::Light:
        return false;
    case Appearance::Dark:
        return true;
    case Appearance::System:
        break;
    }
    // Lightness runs from 0 to 255: a window of #f0f0f0 gives 240 and counts as light, #202020
    // gives 32 and counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace rr

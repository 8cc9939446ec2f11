/*
 * Turns a kit colour into a drawable one: a fixed colour is returned unchanged, a name is looked
 * up in the registry for a palette. Without a widget or palette, the application's palette
 * decides.
 */
#include "uikit/QKColor.h"

#include "uikit/QKColorRegistry.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace rr {

QKColor::QKColor(const QColor& fixed) : m_fixed(fixed) {}

QKColor::QKColor(Qt::GlobalColor fixed) : m_fixed(fixed) {}

QKColor QKColor::named(const QString& name)
{
    QKColor color;
    color.m_name = name;
    return color;
}

QColor QKColor::resolve() const
{
    return resolve(QGuiApplication::palette());
}

QColor QKColor::resolve(const QWidget* widget) const
{
    return widget ? resolve(widget->palette()) : resolve();
}

QColor QKColor::resolve(const QPalette& palette) const
{
    if (!isNamed())
        return m_fixed;
    return QKColorRegistry::shared().color(m_name, palette);
}

} // namespace rr

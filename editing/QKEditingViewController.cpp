/*
 * Keeps an editor's font in step with the fixed-width setting: the constructor applies the stored
 * value, and an observer applies the value carried by each later notification. Both routes build
 * the font anew in fontWithFixedWidthEnabled and hand it to setPreferredFont.
 */
#include "editing/QKEditingViewController.h"

#include "editing/QKEditorPreferenceKeys.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace rr {

QKEditingViewController::QKEditingViewController(const QString& nibName, QObject* parent)
    : ViewController(nibName, parent)
{
    // A virtual call made during construction stops at this class, so a subclass's
    // setPreferredFont override first runs on a later change, not here.
    _setupPreferredFontWithFixedWidthEnabled(
        UserDefaults::standardUserDefaults().boolForKey(QKPreferenceUseFixedWidthFontKey));
    NotificationCenter::defaultCenter().addObserver(
        this, QKPreferenceUseFixedWidthFontKey, nullptr, [this](const Notification& notification) {
            fixedWidthFontPreferenceChanged(
                notification.userInfo().value(QKPreferenceChangeValueKey).toBool());
        });
}

void QKEditingViewController::fixedWidthFontPreferenceChanged(bool fixedWidth)
{
    _setupPreferredFontWithFixedWidthEnabled(fixedWidth);
}

void QKEditingViewController::_setupPreferredFontWithFixedWidthEnabled(bool fixedWidth)
{
    setPreferredFont(fontWithFixedWidthEnabled(fixedWidth));
}

QFont QKEditingViewController::fontWithFixedWidthEnabled(bool fixedWidth)
{
    const QFont system = QGuiApplication::font();
    if (!fixedWidth)
        return system;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QVariant name =
        UserDefaults::standardUserDefaults().objectForKey(QKPreferenceFixedWidthFontNameKey);
    if (name.typeId() == QMetaType::QString && QFontDatabase::hasFamily(name.toString()))
        fixed.setFamily(name.toString());
    // A font sized in pixels reports a point size of -1; the fixed-width font then keeps its own
    // size.
    if (system.pointSizeF() > 0)
        fixed.setPointSizeF(system.pointSizeF());
    return fixed;
}

} // namespace rr

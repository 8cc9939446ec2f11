/*
 * Converts between a ValidationState and a QAction, in both directions. The mixed check state
 * lives in two dynamic properties on the action: one marks it as mixed, the other keeps the icon
 * that the dash replaced. applyTo() writes them and of() reads the mark back.
 */
#include "platform/ui/ValidationState.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace rr {

namespace {
// QAction knows no mixed state: a dash in the icon's place stands for it.
QIcon mixedStateIcon()
{
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(4, 8, 12, 8);
        return QIcon(pixmap);
    }();
    return icon;
}

const char* const MixedProperty = "rr_mixedState";
const char* const OwnIconProperty = "rr_iconBeforeMixed";
} // namespace

ValidationState ValidationState::of(const QAction& action)
{
    ValidationState state;
    state.enabled = action.isEnabled();
    state.hidden = !action.isVisible();
    state.title = action.text();
    // Tested first, because applyTo() leaves a mixed action checkable and unchecked, which would
    // otherwise read as Off.
    if (action.property(MixedProperty).toBool())
        state.check = Check::Mixed;
    else if (action.isCheckable())
        state.check = action.isChecked() ? Check::On : Check::Off;
    return state;
}

void ValidationState::applyTo(QAction& action) const
{
    action.setEnabled(enabled);
    action.setVisible(!hidden);
    if (!title.isEmpty())
        action.setText(title);
    if (!check)
        return;
    const bool wasMixed = action.property(MixedProperty).toBool();
    const bool mixed = *check == Check::Mixed;
    // The icon is saved only on entering the mixed state; applying Mixed twice would otherwise
    // save the dash as the action's own icon.
    if (mixed && !wasMixed) {
        action.setProperty(OwnIconProperty, QVariant::fromValue(action.icon()));
        action.setIcon(mixedStateIcon());
    } else if (!mixed && wasMixed) {
        action.setIcon(action.property(OwnIconProperty).value<QIcon>());
    }
    action.setProperty(MixedProperty, mixed);
    action.setCheckable(true);
    // This may emit toggled() but not triggered(), so showing a state does not trigger the action.
    action.setChecked(*check == Check::On);
}

} // namespace rr

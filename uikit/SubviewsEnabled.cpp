#include "uikit/SubviewsEnabled.h"

#include <QVariant>
#include <QWidget>

namespace rr {

namespace {
// Marks the children this function disabled, so that enabling again leaves alone those that
// were disabled for reasons of their own.
constexpr const char* kDisabledBySubviews = "rr_disabledBySubviewsEnabled";
} // namespace

void setSubviewsEnabled(QWidget* view, bool enabled)
{
    if (!view)
        return;
    // Qt carries a disabled state down the tree and gives every deeper widget its own state back
    // when enabled again, so the direct children are enough.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (!enabled && !child->testAttribute(Qt::WA_ForceDisabled)) {
            child->setProperty(kDisabledBySubviews, true);
            child->setEnabled(false);
        } else if (enabled && child->property(kDisabledBySubviews).toBool()) {
            child->setProperty(kDisabledBySubviews, QVariant());
            child->setEnabled(true);
        }
    }
}

} // namespace rr

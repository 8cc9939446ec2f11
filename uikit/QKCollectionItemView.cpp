/*
 * Fills the view with the named selection colour while selected, resolving the name at each paint
 * for the current palette.
 */
#include "uikit/QKCollectionItemView.h"

#include "uikit/QKColor.h"

#include <QPainter>

namespace rr {

QKCollectionItemView::QKCollectionItemView(QWidget* parent) : QWidget(parent) {}

void QKCollectionItemView::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QKColor::named(QStringLiteral("selectedControlColor")).resolve(this));
}

} // namespace rr

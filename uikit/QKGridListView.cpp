/*
 * Sets up an icon-mode list whose fixed-size cells wrap and are laid out again when the view is
 * resized.
 */
#include "uikit/QKGridListView.h"

namespace rr {

QKGridListView::QKGridListView(QSize cell, QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(0);
    setGridSize(cell);
}

} // namespace rr

#pragma once

class QWidget;

namespace rr {

// Qt's item delegates and styles keep the last item they painted or measured, text included,
// until the next one. Painting and measuring one blank item through every item view under root
// (and its columns' and rows' delegates) lets go of those copies; called at a lock, after the
// views were emptied.
void dropPaintedTextCaches(QWidget* root);

} // namespace rr

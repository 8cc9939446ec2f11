#pragma once

#include <QListView>
#include <QSize>

namespace rr {

// A grid of equal cells laid out left to right and wrapped at the view's width, nothing moved
// by the user: the layout the icon picker and the attachment grid share.
class QKGridListView : public QListView {
    Q_OBJECT
  public:
    explicit QKGridListView(QSize cell, QWidget* parent = nullptr);
};

} // namespace rr

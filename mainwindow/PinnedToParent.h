#pragma once

#include <QObject>
#include <QRect>
#include <functional>

class QWidget;

namespace rr {

// Keeps a child laid over its parent where `place` puts it, as the parent is resized. Owned by
// the child.
class PinnedToParent : public QObject {
  public:
    PinnedToParent(QWidget* child, std::function<QRect(const QRect&)> place);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();

    QWidget* m_child;
    std::function<QRect(const QRect&)> m_place;
};

} // namespace rr

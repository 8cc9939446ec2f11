#pragma once

#include <QWidget>

namespace rr {

// The view of a collection item: painted in the selection colour while selected.
class QKCollectionItemView : public QWidget {
    Q_OBJECT
  public:
    explicit QKCollectionItemView(QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    // Does not repaint by itself; the item asks for that.
    void setSelected(bool selected) { m_selected = selected; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_selected = false;
};

} // namespace rr

#pragma once

#include <QColor>
#include <QWidget>

namespace rr {

// One line of the word table: drawn with a border in the selected line and in a line whose
// words are not a valid group.
class QKRescueWordTableRowView : public QWidget {
    Q_OBJECT
  public:
    enum State : unsigned { Normal = 0, Error = 1 };

    explicit QKRescueWordTableRowView(QWidget* parent = nullptr);
    static QKRescueWordTableRowView* rowViewWithState(unsigned state, QWidget* parent = nullptr);

    unsigned state() const { return m_state; }
    void setState(unsigned state);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QColor backgroundColor() const { return m_background; }
    QColor borderColor() const { return m_border; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void updateRowBackground();

    unsigned m_state = Normal;
    bool m_selected = false;
    QColor m_background;
    QColor m_border;
};

} // namespace rr

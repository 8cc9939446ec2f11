#pragma once

#include "uikit/QKInvertedColorButton.h"

namespace rr {

// The wizard header's back button: its title with a chevron drawn to the left of it.
class QKBackButton : public QKInvertedColorButton {
    Q_OBJECT
  public:
    explicit QKBackButton(const QString& title, QWidget* parent = nullptr);

    QKColor chevronColor() const { return m_chevronColor; }
    void setChevronColor(const QKColor& color);

    // Where the chevron goes: a quarter of the font size in from the left, half of it wide, over
    // the height the font leaves free around its centre.
    QRectF chevronRect() const;
    // Half opacity while disabled, the pressed title colour while held down.
    QColor shownChevronColor() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QKColor m_chevronColor = QKColor::named(QStringLiteral("darkGreyLabelColor"));
};

} // namespace rr

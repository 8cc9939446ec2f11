#pragma once

#include "uikit/QKColor.h"

#include <QPushButton>

namespace rr {

// The large rounded push button with its own colours at rest and while pressed. Colours given
// by name follow the light or dark appearance.
class QKButton : public QPushButton {
    Q_OBJECT
  public:
    explicit QKButton(QWidget* parent = nullptr);
    explicit QKButton(const QString& title, QWidget* parent = nullptr);

    QKColor bgColor() const { return m_bgColor; }
    void setBgColor(const QKColor& color);
    QKColor txtColor() const { return m_txtColor; }
    void setTxtColor(const QKColor& color);
    QKColor clickBgColor() const { return m_clickBgColor; }
    void setClickBgColor(const QKColor& color) { m_clickBgColor = color; }
    QKColor clickTxtColor() const { return m_clickTxtColor; }
    void setClickTxtColor(const QKColor& color) { m_clickTxtColor = color; }

    double customFontSize() const { return m_customFontSize; }
    void setCustomFontSize(double points);
    double customCornerRadius() const { return m_customCornerRadius; }
    void setCustomCornerRadius(double points);
    double horizontalTitlePadding() const { return m_horizontalTitlePadding; }
    void setHorizontalTitlePadding(double points);

    // True while an enabled button is held down.
    bool clickedDown() const { return m_clickedDown; }

    QString title() const { return text(); }
    void setTitle(const QString& title);

    // The colours drawn now: rest, pressed or disabled.
    QColor shownBackgroundColor() const;
    QColor shownTitleColor() const { return m_shownTitle.resolve(this); }
    QColor shownTintColor() const { return m_shownTint.resolve(this); }

    // The title's font: the button's font family at customFontSize.
    QFont titleFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void setRestAndClickColors(const QKColor& background, const QKColor& text, const QKColor& clickBackground,
                               const QKColor& clickText);

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void showDefaultColors();
    void showClickColors();
    void showDisabledColors();

  private:
    void showColors(const QKColor& background, const QKColor& title);

    QKColor m_bgColor;
    QKColor m_txtColor;
    QKColor m_clickBgColor;
    QKColor m_clickTxtColor;
    double m_customFontSize = 25;
    double m_customCornerRadius = 7;
    double m_horizontalTitlePadding = 0;
    bool m_clickedDown = false;

    QKColor m_shownBackground;
    QKColor m_shownTitle;
    QKColor m_shownTint;
    bool m_showingDisabled = false;
};

} // namespace rr

/*
 * Strokes a rounded outline inside the widget's edge. Each setter stores its value and schedules a
 * repaint, which reads all three; the colour is resolved against this widget only then.
 */
#pragma once

#include "uikit/QKColor.h"

#include <QWidget>

namespace rr {

// A view drawn with a rounded border.
class ViewWithBorder : public QWidget {
    Q_OBJECT
  public:
    explicit ViewWithBorder(QWidget* parent = nullptr);

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double points);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double points);
    QKColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QKColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // At zero or below, nothing is painted.
    double m_borderWidth = 2;
    double m_cornerRadius = 5;
    QKColor m_borderColor = QKColor::named(QStringLiteral("textColor"));
};

} // namespace rr

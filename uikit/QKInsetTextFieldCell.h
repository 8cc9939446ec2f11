#pragma once

#include <QLineEdit>
#include <QRectF>

namespace rr {

// A text field whose text keeps clear of one side, where a button lies over the field.
class QKInsetTextFieldCell : public QLineEdit {
    Q_OBJECT
  public:
    enum InsetSide : unsigned { InsetNone = 0, InsetLeft = 1, InsetRight = 2 };

    explicit QKInsetTextFieldCell(QWidget* parent = nullptr);

    // 1 = left, 2 = right; any other value keeps both sides as the plain field has them.
    unsigned insetSide() const { return m_insetSide; }
    void setInsetSide(unsigned side);
    double insetAmount() const { return m_insetAmount; }
    void setInsetAmount(double amount);

    QRectF adjustRectForInset(const QRectF& rect) const;

  private:
    void applyInset();

    unsigned m_insetSide = InsetNone;
    double m_insetAmount = 0;
};

} // namespace rr

#pragma once

#include "editing/QKFieldCellView.h"
#include "editing/QKInsetSecureTextField.h"

namespace rr {

// The value cell of every field that is neither a web address nor a two-step code. A masked
// value shows bullets in view mode and is in clear text while it is edited.
class QKFieldValueCellView : public QKFieldCellView {
    Q_OBJECT
  public:
    explicit QKFieldValueCellView(QWidget* parent = nullptr);

    QKInsetSecureTextField* secureTextField() const { return m_secureTextField; }

    bool displayedMasked() const { return m_displayedMasked; }
    void setDisplayedMasked(bool masked);

    void setObjectValue(const DMFieldPtr& field) override;
    void setIsEditing(bool editing) override;
    void setBackgroundStyle(QKCellBackgroundStyle style) override;
    QString shownText() const override;

  protected:
    bool showsMaskedValue() const override;

  signals:
    void displayedMaskedChanged(bool masked);

  private:
    void applyMode();

    QKInsetSecureTextField* m_secureTextField;
    bool m_displayedMasked = false;
};

} // namespace rr

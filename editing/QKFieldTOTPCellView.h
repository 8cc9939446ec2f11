#pragma once

#include "editing/QKFieldCellView.h"
#include "editing/QKInsetSecureTextField.h"
#include "frameworks/RAViroDezad/QVTOTPProgressView.h"

class QLabel;

namespace rr {

// The value cell of a two-step field: in view mode the code for now with the countdown of its
// period (bullets when masked); in edit mode the stored key as text. The code changes only when
// the countdown says a period ended, so it follows the clock the countdown reads.
class QKFieldTOTPCellView : public QKFieldCellView, public QVTOTPProgressDelegate {
    Q_OBJECT
  public:
    explicit QKFieldTOTPCellView(QWidget* parent = nullptr);
    ~QKFieldTOTPCellView() override;

    QLabel* TOTPField() const { return m_TOTPField; }
    QKInsetSecureTextField* secureTextField() const { return m_secureTextField; }
    QVTOTPProgressView* progressView() const { return m_progressView; }
    // Takes the view; the cell had none only when it was given none.
    void setProgressView(QVTOTPProgressView* view);

    // In the large-type window: no selection colouring.
    bool forMagnifyDisplay() const { return m_forMagnifyDisplay; }
    void setForMagnifyDisplay(bool magnify) { m_forMagnifyDisplay = magnify; }
    bool displayedMasked() const { return m_displayedMasked; }
    void setDisplayedMasked(bool masked);

    void setObjectValue(const DMFieldPtr& field) override;
    void setIsEditing(bool editing) override;
    void setBackgroundStyle(QKCellBackgroundStyle style) override;
    QString shownText() const override;

    // QVTOTPProgressDelegate
    void progressCompleted() override;
    void progressNearingCompletion() override;

    // The text of a field's code now: grouped digits, or "Invalid Key" when its key gives none.
    static QString codeText(const DMField& field);

  protected:
    bool showsMaskedValue() const override;

  private:
    void setNewTOTPCode();
    void applyMode();

    QLabel* m_TOTPField;
    QKInsetSecureTextField* m_secureTextField;
    QVTOTPProgressView* m_progressView = nullptr;
    bool m_forMagnifyDisplay = false;
    bool m_displayedMasked = false;
    // The code is about to expire: it stays red whatever the selection.
    bool m_nearingCompletion = false;
};

} // namespace rr

#pragma once

#include "app/QKPreferenceViewController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"

class QCheckBox;

namespace rr {

// The Passwords pane: whether passwords are checked against the breach service.
class QKPasswordPreferenceViewController : public QKPreferenceViewController {
    Q_OBJECT
  public:
    explicit QKPasswordPreferenceViewController(QObject* parent = nullptr);

    QCheckBox* enablePwnedReviewCheckbox() const { return m_enablePwnedReview; }

    void togglePasswordReview();
    void learnMorePwned();
    // The AutoFill set-up page (the help link QKmacOSSystemSettingsAutoFill).
    void showSystemSettings();

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    QCheckBox* m_enablePwnedReview = nullptr;
};

} // namespace rr

#pragma once

#include "editing/QKAttachmentViewController.h"

class QLabel;

namespace rr {

// The viewer of any file that is no image and no PDF: its name, size and modified date.
class QKUnknownAttachmentViewController : public QKAttachmentViewController {
    Q_OBJECT
  public:
    explicit QKUnknownAttachmentViewController(const DMFileAttachmentPtr& attachment,
                                               QObject* parent = nullptr);
    ~QKUnknownAttachmentViewController() override;

    QLabel* sizeLabel();
    QLabel* updatedLabel();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_updatedLabel = nullptr;
    bool m_sized = false;
};

} // namespace rr

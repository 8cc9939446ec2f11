#pragma once

#include "platform/foundation/Error.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rr {

// The screen a configuration request shows once the vault is open: it fills the credential
// identity store with the vault's credentials, so that the host can offer them without opening
// the vault, or lets the user finish without ("later").
class FetchlingConfigViewController : public QWidget {
    Q_OBJECT
  public:
    explicit FetchlingConfigViewController(QWidget* parent = nullptr);

    QPushButton* configureButton() const { return m_configureButton; }
    QPushButton* laterButton() const { return m_laterButton; }
    QPushButton* dismissButton() const { return m_dismissButton; }
    QProgressBar* spinner() const { return m_spinner; }
    QLabel* instructionLabel() const { return m_instructionLabel; }
    QLabel* hintLabel() const { return m_hintLabel; }

  public slots:
    void configureAutofill();
    void dismiss();
    void setupLater();

  signals:
    void userCompletedConfiguration();
    void userDeferredConfiguration();
    void errorDuringConfiguration();

  private:
    void fillDidFinish(bool success, const Error& error);

    QPushButton* m_configureButton = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_instructionLabel = nullptr;
    QLabel* m_hintLabel = nullptr;
};

} // namespace rr

#pragma once

#include "frameworks/RAViroDezad/DMMode.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rr {

// The New Label panel: a name, a mode and whether the label's values are masked. It checks
// nothing itself; Done goes to its owner, which shows an error text or creates the label.
class QKCreateNewLabelPanel : public QDialog {
    Q_OBJECT
  public:
    explicit QKCreateNewLabelPanel(QWidget* parent = nullptr);

    QLineEdit* createLabelNameField() const { return m_nameField; }
    // One item per mode, in the order setModes gave them.
    QComboBox* createLabelModeButton() const { return m_modeButton; }
    QCheckBox* createLabelMaskingButton() const { return m_maskingButton; }
    QPushButton* createLabelDoneButton() const { return m_doneButton; }
    QLabel* createLabelErrorField() const { return m_errorField; }

    void setModes(const QList<DMMode>& modes);
    void showError(const QString& text);
    void hideError();

  signals:
    void doneClicked();

  private:
    QLineEdit* m_nameField;
    QComboBox* m_modeButton;
    QCheckBox* m_maskingButton;
    QPushButton* m_doneButton;
    QLabel* m_errorField;
};

} // namespace rr

/*
 * Lays out the fields for a new label and leaves every decision to the owner. The owner fills the
 * modes, listens for doneClicked(), reads the fields through the accessors and then either shows
 * an error or closes the panel.
 */
#include "editing/QKCreateNewLabelPanel.h"

#include "platform/foundation/Localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKCreateNewLabelPanel::QKCreateNewLabelPanel(QWidget* parent)
    : QDialog(parent), m_nameField(new QLineEdit(this)), m_modeButton(new QComboBox(this)),
      m_maskingButton(new QCheckBox(L("Mask values"), this)), m_doneButton(new QPushButton(L("Done"), this)),
      m_errorField(new QLabel(this))
{
    setObjectName(QStringLiteral("QKCreateNewLabelPanel"));
    setWindowTitle(L("New Label"));
    m_nameField->setObjectName(QStringLiteral("createLabelNameField"));
    m_modeButton->setObjectName(QStringLiteral("createLabelModeButton"));
    m_maskingButton->setObjectName(QStringLiteral("createLabelMaskingButton"));
    m_doneButton->setObjectName(QStringLiteral("createLabelDoneButton"));
    m_errorField->setObjectName(QStringLiteral("createLabelErrorField"));
    m_errorField->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_errorField->hide();
    // Return in the name field then works like a click on Done.
    m_doneButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(L("Name:"), m_nameField);
    form->addRow(L("Mode:"), m_modeButton);
    form->addRow(QString(), m_maskingButton);
    layout->addLayout(form);
    layout->addWidget(m_errorField);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);

    // The click is passed on as the panel's own signal. The panel stays open, so the owner can
    // show an error and let the user try again.
    connect(m_doneButton, &QPushButton::clicked, this, &QKCreateNewLabelPanel::doneClicked);
}

void QKCreateNewLabelPanel::setModes(const QList<DMMode>& modes)
{
    // A second call replaces the earlier modes instead of adding to them.
    m_modeButton->clear();
    // A mode without a name is listed by its value. The value is also stored as the item's data,
    // so the owner should read currentData() and not the text shown.
    for (const DMMode& mode : modes)
        m_modeButton->addItem(mode.name().isEmpty() ? mode.value() : mode.name(), mode.value());
}

// The text stays up until hideError() is called; typing in the fields does not clear it.
void QKCreateNewLabelPanel::showError(const QString& text)
{
    m_errorField->setText(text);
    m_errorField->show();
}

void QKCreateNewLabelPanel::hideError()
{
    m_errorField->hide();
}

} // namespace rr

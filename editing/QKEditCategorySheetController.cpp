#include "editing/QKEditCategorySheetController.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "uikit/QKImageLibrary.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKEditCategorySheetController::QKEditCategorySheetController(QObject* parent)
    : WindowController(QStringLiteral("EditCategorySheet"), parent)
{
}

QKEditCategorySheetController::~QKEditCategorySheetController() = default;

QStringList QKEditCategorySheetController::categoryIconNames()
{
    return {
        QStringLiteral("icon_folder.png"),
        QStringLiteral("icon_shield.png"),
        QStringLiteral("icon_notepad.png"),
        QStringLiteral("icon_creditcard.png"),
        QStringLiteral("icon_creditcard_vip.png"),
        QStringLiteral("icon_finance_wallet.png"),
        QStringLiteral("icon_email.png"),
        QStringLiteral("icon_id_profile.png"),
        QStringLiteral("icon_id_badge.png"),
        QStringLiteral("icon_id_passport.png"),
        QStringLiteral("icon_id_dogtag.png"),
        QStringLiteral("icon_socialsecurity.png"),
        QStringLiteral("icon_medical_chart.png"),
        QStringLiteral("icon_computer_terminal.png"),
        QStringLiteral("icon_computer_servers.png"),
        QStringLiteral("icon_computer_database.png"),
        QStringLiteral("icon_computer_license.png"),
        QStringLiteral("icon_computer_wifirouter.png"),
        QStringLiteral("icon_computer_gpg.png"),
        QStringLiteral("icon_professional_landscape.png"),
        QStringLiteral("icon_sports_hunting.png"),
    };
}

QWidget* QKEditCategorySheetController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("EditCategorySheet"));
    m_sheet->setWindowTitle(tr("Category"));
    auto* layout = new QVBoxLayout(m_sheet);

    auto* form = new QFormLayout;
    m_nameField = new QLineEdit(m_sheet);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Category Name"));
    m_nameField->setMinimumWidth(260);
    form->addRow(tr("Name:"), m_nameField);

    m_iconButton = new QComboBox(m_sheet);
    m_iconButton->setObjectName(QStringLiteral("iconButton"));
    for (const QString& icon : categoryIconNames()) {
        const QString title = QKImageLibrary::nameForFileName(icon)
                                  .remove(QStringLiteral("icon_"))
                                  .replace(QLatin1Char('_'), QLatin1Char(' '));
        m_iconButton->addItem(QKImageLibrary::shared().icon(icon), title, icon);
    }
    form->addRow(tr("Icon:"), m_iconButton);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(tr("Cancel"), m_sheet);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_confirmButton = new QPushButton(m_sheet);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setDefault(true);
    buttons->addWidget(m_confirmButton);
    layout->addLayout(buttons);

    connect(m_confirmButton, &QPushButton::clicked, this, &QKEditCategorySheetController::dismiss);
    connect(m_cancelButton, &QPushButton::clicked, this, &QKEditCategorySheetController::cancel);
    // Escape and the window's close button are Cancel.
    connect(m_sheet, &QDialog::rejected, this, [this] { showCategory(); });

    setEditingMode(m_editingMode);
    showCategory();
    return m_sheet;
}

QLineEdit* QKEditCategorySheetController::nameField()
{
    window();
    return m_nameField;
}

QComboBox* QKEditCategorySheetController::iconButton()
{
    window();
    return m_iconButton;
}

QPushButton* QKEditCategorySheetController::confirmButton()
{
    window();
    return m_confirmButton;
}

QPushButton* QKEditCategorySheetController::cancelButton()
{
    window();
    return m_cancelButton;
}

void QKEditCategorySheetController::setCategory(const DMCategoryPtr& category)
{
    m_category = category;
    showCategory();
}

void QKEditCategorySheetController::setEditingMode(int mode)
{
    m_editingMode = mode;
    if (m_confirmButton)
        m_confirmButton->setText(mode == NewCategoryMode ? tr("Create Category") : tr("Save Category"));
}

void QKEditCategorySheetController::showCategory()
{
    if (!m_nameField)
        return;
    m_nameField->setText(m_category ? m_category->name() : QString());
    const QString image = m_category ? m_category->image() : QString();
    int index = m_iconButton->findData(image);
    // An icon the list does not offer (an imported one) stays choosable.
    if (index < 0 && !image.isEmpty()) {
        m_iconButton->addItem(QKImageLibrary::shared().icon(image), QKImageLibrary::nameForFileName(image),
                              image);
        index = m_iconButton->count() - 1;
    }
    m_iconButton->setCurrentIndex(index);
    m_nameField->selectAll();
    m_nameField->setFocus(Qt::OtherFocusReason);
}

void QKEditCategorySheetController::dismiss()
{
    window();
    if (!m_category) {
        endSheet(ModalResponse::Cancel);
        return;
    }
    const QString name = m_nameField->text();
    const QString image =
        m_iconButton->currentIndex() >= 0 ? m_iconButton->currentData().toString() : m_category->image();
    const QString previousName = m_category->name();
    const QString previousImage = m_category->image();
    const bool iconChanged = image != previousImage;
    if (name != previousName || iconChanged) {
        m_category->setName(name);
        if (iconChanged) {
            m_category->setImage(image);
            m_category->setHasCustomIcon(true);
        }
        try {
            m_category->saveWithoutAssociations();
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("The category could not be saved: %1").arg(exception.message()));
            // What is shown stays what is stored.
            m_category->setName(previousName);
            m_category->setImage(previousImage);
            Alert alert(m_sheet);
            alert.setAlertStyle(Alert::Style::Critical);
            alert.setMessageText(tr("The category could not be saved."));
            alert.setInformativeText(exception.message());
            alert.addButton(tr("OK"));
            alert.runModal();
            endSheet(ModalResponse::Cancel);
            return;
        }
    }
    endSheet(ModalResponse::OK);
}

void QKEditCategorySheetController::cancel()
{
    window();
    showCategory();
    endSheet(ModalResponse::Cancel);
}

void QKEditCategorySheetController::endSheet(int returnCode)
{
    if (SheetManager::shared().sheetParent(m_sheet))
        SheetManager::shared().endSheet(m_sheet, returnCode);
    else
        m_sheet->done(returnCode);
}

} // namespace rr

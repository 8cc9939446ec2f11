/*
 * Builds the category prompt and passes its button clicks to the owner's two callbacks. The
 * accessors and category methods call window() before touching a widget, as they rely on
 * makeWindow having set the pointers. The owner fills the pop-up before showing the sheet and
 * reads the chosen key afterwards.
 */
#include "mainwindow/QKSelectCategorySheetController.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKSelectCategorySheetController::QKSelectCategorySheetController(QObject* parent)
    : WindowController(QStringLiteral("SelectCategorySheet"), parent)
{
}

QKSelectCategorySheetController::~QKSelectCategorySheetController() = default;

QWidget* QKSelectCategorySheetController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("chooseCategorySheet"));
    m_sheet->setWindowTitle(tr("Choose Category"));
    auto* layout = new QVBoxLayout(m_sheet);
    layout->addWidget(new QLabel(tr("Choose a category:"), m_sheet));
    m_categoriesButton = new QComboBox(m_sheet);
    m_categoriesButton->setObjectName(QStringLiteral("categoriesButton"));
    m_categoriesButton->setMinimumWidth(240);
    layout->addWidget(m_categoriesButton);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(tr("Cancel"), m_sheet);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Dialog buttons are auto-default, so Return would press Cancel while it has the focus;
    // without this property Return goes to OK.
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_okButton = new QPushButton(tr("OK"), m_sheet);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);

    // The callbacks are looked up at each click, so they may be set or replaced after the sheet is
    // built.
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        if (m_choose)
            m_choose();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_cancel)
            m_cancel();
    });
    return m_sheet;
}

QDialog* QKSelectCategorySheetController::sheet()
{
    window();
    return m_sheet;
}

QComboBox* QKSelectCategorySheetController::categoriesButton()
{
    window();
    return m_categoriesButton;
}

QPushButton* QKSelectCategorySheetController::okButton()
{
    window();
    return m_okButton;
}

QPushButton* QKSelectCategorySheetController::cancelButton()
{
    window();
    return m_cancelButton;
}

void QKSelectCategorySheetController::setCategories(const QList<DMCategoryPtr>& categories)
{
    // The first category added to the emptied pop-up becomes the current one, so an earlier choice
    // is not kept.
    window();
    m_categoriesButton->clear();
    // The key travels with the item, which keeps categories of the same name apart.
    for (const DMCategoryPtr& category : categories)
        m_categoriesButton->addItem(category->name(), category->key());
}

QString QKSelectCategorySheetController::selectedCategoryKey()
{
    window();
    return m_categoriesButton->currentIndex() >= 0 ? m_categoriesButton->currentData().toString() : QString();
}

} // namespace rr

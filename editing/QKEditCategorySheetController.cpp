/*
 * Edits the name and icon of one category in a dialog with its own undo history. Typed text stays
 * in the field until dismiss() writes it to the category, while a picked icon goes into the
 * category straight away, so m_imageAtStart keeps the image to compare with and to fall back on. A
 * run of keystrokes becomes one undo step through endNameEditing(), which undo(), redo() and an
 * icon pick call first to keep the steps in order. The category and mode may be set before the
 * widgets exist; makeWindow() applies both when it builds them.
 */
#include "editing/QKEditCategorySheetController.h"

#include "editing/IconSelectorViewController.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/UndoManager.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKPopover.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace rr {

namespace {
constexpr int kIconButtonImageSize = 32;
} // namespace

QKEditCategorySheetController::QKEditCategorySheetController(QObject* parent)
    : WindowController(QStringLiteral("EditCategorySheet"), parent)
{
}

QKEditCategorySheetController::~QKEditCategorySheetController() = default;

// Made on first use, because setCategory() needs it before any window is built. It is a child of
// this controller and goes with it.
UndoManager* QKEditCategorySheetController::categoryUndoManager()
{
    if (!m_categoryUndoManager) {
        m_categoryUndoManager = new UndoManager(this);
        // Every step is a group of its own, made explicitly.
        m_categoryUndoManager->setGroupsByEvent(false);
    }
    return m_categoryUndoManager;
}

QWidget* QKEditCategorySheetController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("EditCategorySheet"));
    m_sheet->setWindowTitle(tr("Category"));
    auto* layout = new QVBoxLayout(m_sheet);

    auto* row = new QHBoxLayout;
    m_categoryIconButton = new QToolButton(m_sheet);
    m_categoryIconButton->setObjectName(QStringLiteral("categoryIconButton"));
    m_categoryIconButton->setToolTip(tr("Choose Icon"));
    m_categoryIconButton->setAccessibleName(tr("Choose Icon"));
    m_categoryIconButton->setIconSize(QSize(kIconButtonImageSize, kIconButtonImageSize));
    // 32 + 12 gives a button of 44 by 44 pixels, which leaves 6 around the icon on each side.
    m_categoryIconButton->setFixedSize(kIconButtonImageSize + 12, kIconButtonImageSize + 12);
    row->addWidget(m_categoryIconButton);

    auto* form = new QFormLayout;
    m_nameField = new QLineEdit(m_sheet);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Category Name"));
    m_nameField->setMinimumWidth(260);
    m_nameField->installEventFilter(this);
    form->addRow(tr("Name:"), m_nameField);
    row->addLayout(form, 1);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(tr("Cancel"), m_sheet);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // An auto-default button becomes the default while it has the focus. Without this, Return on a
    // focused Cancel would cancel rather than confirm.
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_dismissButton = new QPushButton(m_sheet);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    m_dismissButton->setDefault(true);
    buttons->addWidget(m_dismissButton);
    layout->addLayout(buttons);

    // The sheet blocks the main window, whose Edit menu would otherwise undo: its own history
    // answers Undo and Redo while it is up.
    auto* undoAction = new QAction(m_sheet);
    undoAction->setShortcut(QKeySequence::Undo);
    undoAction->setShortcutContext(Qt::WindowShortcut);
    connect(undoAction, &QAction::triggered, this, &QKEditCategorySheetController::undo);
    auto* redoAction = new QAction(m_sheet);
    redoAction->setShortcut(QKeySequence::Redo);
    redoAction->setShortcutContext(Qt::WindowShortcut);
    connect(redoAction, &QAction::triggered, this, &QKEditCategorySheetController::redo);
    m_sheet->addActions({undoAction, redoAction});

    // textEdited comes only from the user's input, not from setText(), so filling the field from
    // code never starts an edit. Only the first keystroke stores the old text: typing "House" over
    // "Home" keeps "Home", however many keys it takes.
    connect(m_nameField, &QLineEdit::textEdited, this, [this] {
        if (!m_categoryNameUndoText)
            m_categoryNameUndoText = m_settledNameText;
    });
    // Comes on Return and when the field loses the focus, so either one closes the edit as a
    // single step.
    connect(m_nameField, &QLineEdit::editingFinished, this, &QKEditCategorySheetController::endNameEditing);
    connect(m_categoryIconButton, &QToolButton::clicked, this,
            &QKEditCategorySheetController::iconButtonPushed);
    connect(m_dismissButton, &QPushButton::clicked, this, &QKEditCategorySheetController::dismiss);
    connect(m_cancelButton, &QPushButton::clicked, this, &QKEditCategorySheetController::cancel);
    // Escape, the close button and the lock end the sheet without cancel(): tidy up here too.
    connect(m_sheet, &QDialog::rejected, this, [this] { showCategory(); });
    connect(m_sheet, &QDialog::finished, this, &QKEditCategorySheetController::sheetDidEnd);

    // setEditingMode() can't title the button before it exists, so the mode chosen earlier is
    // applied here.
    m_dismissButton->setText(m_editingMode == NewCategoryMode ? tr("Create Category") : tr("Save Category"));
    showCategory();
    return m_sheet;
}

QLineEdit* QKEditCategorySheetController::nameField()
{
    // The window is asked for first because the widget pointers are null until makeWindow() has
    // run. The other accessors do the same.
    window();
    return m_nameField;
}

QToolButton* QKEditCategorySheetController::categoryIconButton()
{
    window();
    return m_categoryIconButton;
}

QPushButton* QKEditCategorySheetController::dismissButton()
{
    window();
    return m_dismissButton;
}

QPushButton* QKEditCategorySheetController::cancelButton()
{
    window();
    return m_cancelButton;
}

// Starts a fresh round of editing. The old steps are dropped because undoing them would put the
// previous category's name or icon on this one.
void QKEditCategorySheetController::setCategory(const DMCategoryPtr& category)
{
    m_category = category;
    m_imageAtStart = category ? category->image() : QString();
    categoryUndoManager()->removeAllActionsWithTarget(this);
    showCategory();
}

void QKEditCategorySheetController::setEditingMode(int mode)
{
    if (mode == m_editingMode)
        return;
    m_editingMode = mode;
    if (m_dismissButton)
        m_dismissButton->setText(mode == NewCategoryMode ? tr("Create Category") : tr("Save Category"));
}

void QKEditCategorySheetController::showCategory()
{
    // Typing under way is thrown away here without becoming an undo step.
    m_categoryNameUndoText.reset();
    m_settledNameText = m_category ? m_category->name() : QString();
    // Reached from setCategory() while there are no widgets yet; makeWindow() calls this again
    // once they are there.
    if (!m_nameField)
        return;
    m_nameField->setText(m_settledNameText);
    showIcon();
    m_nameField->selectAll();
    m_nameField->setFocus(Qt::OtherFocusReason);
}

void QKEditCategorySheetController::showIcon()
{
    if (!m_categoryIconButton)
        return;
    const QString image = m_category ? m_category->image() : QString();
    QIcon icon = QKImageLibrary::shared().icon(image);
    // No icon, or one without an image (an imported name): the folder every category starts with.
    if (icon.isNull())
        icon = QKImageLibrary::shared().icon(QStringLiteral("icon_folder"));
    m_categoryIconButton->setIcon(icon);
}

bool QKEditCategorySheetController::eventFilter(QObject* watched, QEvent* event)
{
    // The field's own undo would take back only its typing; the sheet's history holds the icon
    // edits too, in order.
    if (watched == m_nameField &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // Accepting the ShortcutOverride makes Qt deliver the key to the field as a KeyPress
        // instead of firing the sheet's undo or redo action. The step is taken on the KeyPress
        // only, so one keystroke moves the history once.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isUndo = key->matches(QKeySequence::Undo);
        const bool isRedo = key->matches(QKeySequence::Redo);
        if (isUndo || isRedo) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (isUndo)
                    undo();
                else
                    redo();
            }
            return true;
        }
    }
    return WindowController::eventFilter(watched, event);
}

// Does nothing unless the user has typed since the last settled text, so it may be called at any
// time and more than once. After typing "House" over "Home", the settled text is "House" and the
// new step brings back "Home".
void QKEditCategorySheetController::endNameEditing()
{
    if (!m_categoryNameUndoText || !m_nameField)
        return;
    const QString remembered = *m_categoryNameUndoText;
    m_categoryNameUndoText.reset();
    m_settledNameText = m_nameField->text();
    UndoManager* undoManager = categoryUndoManager();
    undoManager->beginUndoGrouping();
    undoManager->registerUndo(this, [this, remembered] { _setCategoryNameText(remembered); });
    undoManager->setActionName(tr("Edit Name"));
    undoManager->endUndoGrouping();
}

// Runs as an undo or redo step. It first registers its own reverse: with "House" in the field and
// "Home" to restore, the new step sets "House", which is what lets the two calls alternate.
void QKEditCategorySheetController::_setCategoryNameText(const QString& text)
{
    UndoManager* undoManager = categoryUndoManager();
    undoManager->beginUndoGrouping();
    undoManager->registerUndo(this, [this, current = m_nameField->text()] { _setCategoryNameText(current); });
    if (!undoManager->isUndoing())
        undoManager->setActionName(tr("Edit Name"));
    undoManager->endUndoGrouping();
    // The restored text counts as settled, so the next keystroke remembers this text and not an
    // older one.
    m_categoryNameUndoText.reset();
    m_settledNameText = text;
    m_nameField->setText(text);
}

// Serves both a fresh pick and its undo or redo. Unlike the name, the image is changed in the
// category itself, so nothing happens without one.
void QKEditCategorySheetController::_setCategoryImageName(const QString& imageName)
{
    if (!m_category)
        return;
    UndoManager* undoManager = categoryUndoManager();
    undoManager->beginUndoGrouping();
    // The present image is captured before setImage() below; captured later, the step would
    // restore the new image.
    undoManager->registerUndo(this,
                              [this, current = m_category->image()] { _setCategoryImageName(current); });
    if (!undoManager->isUndoing())
        undoManager->setActionName(tr("Edit Icon"));
    undoManager->endUndoGrouping();
    m_category->setImage(imageName);
    showIcon();
}

// Typing under way is closed first, so it becomes the latest step and is taken back as a whole
// before any older icon edit.
void QKEditCategorySheetController::undo()
{
    endNameEditing();
    if (categoryUndoManager()->canUndo())
        categoryUndoManager()->undo();
}

void QKEditCategorySheetController::redo()
{
    // Text typed since the last step is recorded before the history moves, so it isn't overwritten
    // without a step that can bring it back.
    endNameEditing();
    if (categoryUndoManager()->canRedo())
        categoryUndoManager()->redo();
}

void QKEditCategorySheetController::iconButtonPushed()
{
    window();
    // The pointer clears itself when the picker is deleted; until then further clicks open no
    // second one.
    if (m_iconSelector)
        return;
    m_iconSelector = IconSelectorViewController::showPicker(m_categoryIconButton, this);
}

void QKEditCategorySheetController::selectedImageWithImageName(const QString& imageName)
{
    window();
    // A name edit begun before the pick gets its step first, so undo takes back the icon and then
    // the name, the reverse of how they were made.
    endNameEditing();
    _setCategoryImageName(imageName);
    m_nameField->setFocus(Qt::OtherFocusReason);
}

void QKEditCategorySheetController::dismiss()
{
    window();
    // Without a category there is nothing to save, so confirming ends like a cancel.
    if (!m_category) {
        endSheet(ModalResponse::Cancel);
        return;
    }
    endNameEditing();
    // Kept from before the changes below, so a failed save can put them back. The icon needs no
    // such copy, as m_imageAtStart holds the image from before any pick.
    const QString previousName = m_category->name();
    const bool customIconBefore = m_category->hasCustomIcon();
    m_category->setName(m_nameField->text());
    // Compared with the image at the start, so picking an icon and then undoing the pick leaves
    // the custom flag as it was.
    if (m_category->image() != m_imageAtStart)
        m_category->setHasCustomIcon(true);
    // An unchanged category is not written, yet the sheet still ends with OK.
    if (m_category->hasModelObjectChanged()) {
        try {
            m_category->saveWithoutAssociations();
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("The category could not be saved: %1").arg(exception.message()));
            // What is shown stays what is stored.
            m_category->setName(previousName);
            // The category is restored before the modal alert runs, so anything that reads it
            // while the alert is up gets the old values.
            m_category->setImage(m_imageAtStart);
            m_category->setHasCustomIcon(customIconBefore);
            Alert alert(m_sheet);
            alert.setAlertStyle(Alert::Style::Critical);
            alert.setMessageText(tr("The category could not be saved."));
            alert.setInformativeText(exception.message());
            alert.addButton(tr("OK"));
            alert.runModal();
            // Ends as a cancel, so the caller doesn't take the failed save for a confirmed one.
            endSheet(ModalResponse::Cancel);
            return;
        }
    }
    endSheet(ModalResponse::OK);
}

void QKEditCategorySheetController::cancel()
{
    window();
    // Drops the typed text by showing the category's name again. The category is not touched here,
    // so a picked icon is still set on it when the sheet ends.
    showCategory();
    endSheet(ModalResponse::Cancel);
}

void QKEditCategorySheetController::endSheet(int returnCode)
{
    categoryUndoManager()->removeAllActionsWithTarget(this);
    // Ends through the manager when the dialog was begun as a sheet. Opened on its own it has no
    // sheet parent, and done() closes it with the same code.
    if (SheetManager::shared().sheetParent(m_sheet))
        SheetManager::shared().endSheet(m_sheet, returnCode);
    else
        m_sheet->done(returnCode);
}

// Connected to the dialog's finished signal, so it also covers endings that skip endSheet(), such
// as Escape; that is why the undo steps are cleared here as well. A picker still open is closed
// with the sheet whose button it belongs to.
void QKEditCategorySheetController::sheetDidEnd()
{
    categoryUndoManager()->removeAllActionsWithTarget(this);
    m_categoryNameUndoText.reset();
    if (m_iconSelector && m_iconSelector->popover())
        m_iconSelector->popover()->close();
}

} // namespace rr

// The entry's list of fields as the editor changes it: fields added from the Add menu (of a
// label, of a new label, with a random password), removed, relabelled and moved by dragging their
// rows. Every change is undoable and counted; added fields and moves are stored at once.
#include "editing/QKCreateNewLabelPanel.h"
#include "editing/QKEntryEditorDocument.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldLabelCellView.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QVPasswordGeneratorPanelController.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/UndoManager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace rr {

namespace {

// Adds, removes, relabels and reorders the fields of m_entry, registering the reverse step of each
// change with the undo manager. The menu, the New Label panel and the random password all end in
// addField(field), which mirrors removeField(field): each registers the other as its undo.
// setType() and dragFieldAt() register themselves with the old label or position. m_addFieldType
// carries the label chosen for the next field, and rebuilding the Add menu resets it, so the order
// of those calls matters. Typed text is committed before the list changes, so that its own undo
// step comes first.
const QString kAddRandomFieldUsesPreviousLabel = QStringLiteral("AddRandomFieldUsesPreviousLabel");
// Holds the key, not the name, of the label; addFieldOfType() writes it.
const QString kEntryEditorPreviousDMType = QStringLiteral("QKEntryEditorPreviousDMType");
// The dragged rows; only ever read back by the table they were dragged from.
const QString kFieldRowsType = QStringLiteral("MyPrivateTableViewDataType");
const QString kLabelPopupMenuIdentifier = QStringLiteral("kLabelPopupMenuIdentifier");

constexpr int kStatisticsTypeAction = 3;
constexpr int kAddFieldAction = 41;
constexpr int kDeleteFieldAction = 44;

QString menuTitleOfType(const DMType& type)
{
    // A label without a name would otherwise give an empty, unreadable menu item.
    return type.name().isEmpty() ? L("Untitled") : type.name();
}

// Spaces and tabs only: a name may end in other white space on purpose.
QString trimmedLabelName(const QString& name)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype first = 0;
    qsizetype last = name.size();
    // Both loops stop where first and last meet, so a name of blanks alone comes out empty, which
    // createNewLabel() refuses. A space, a tab, "WiFi" and a space make 7 characters: first stops
    // at 2, last at 6, and mid(2, 4) is "WiFi".
    while (first < last && blank(name.at(first)))
        ++first;
    while (last > first && blank(name.at(last - 1)))
        --last;
    return name.mid(first, last - first);
}

} // namespace

void QKEntryViewController::makeFieldListControls(QWidget* view, QBoxLayout* layout)
{
    auto* bar = new QHBoxLayout;
    m_addFieldButton = new QToolButton(view);
    m_addFieldButton->setObjectName(QStringLiteral("addFieldButton"));
    m_addFieldButton->setPopupMode(QToolButton::InstantPopup);
    m_addFieldButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    // Shown in place of the icon when the desktop's theme has no "list-add".
    m_addFieldButton->setText(QStringLiteral("+"));
    m_addFieldButton->setToolTip(L("Add Field"));
    m_addFieldButton->setAccessibleName(L("Add Field"));
    // Fields are added in edit mode only.
    m_addFieldButton->setVisible(m_isEditing);
    bar->addWidget(m_addFieldButton);
    bar->addStretch(1);
    layout->addLayout(bar);
    // Comes after the button is made, since without one addMenuToAddControl() builds no menu.
    addMenuToAddControl();
}

// Slides the label column to the width, reusing one animation. A request for the width already
// being approached leaves the run alone; another width stops it and starts again from where the
// column stands. Stopped at 130 on the way from 100 to 160 and asked for 120, it runs from 130 to
// 120. The fields table must exist by now.
void QKEntryViewController::animateLabelColumnToWidth(int width)
{
    if (!m_labelColumnAnimation) {
        m_labelColumnAnimation = new QVariantAnimation(this);
        m_labelColumnAnimation->setDuration(400);
        connect(m_labelColumnAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) {
                    if (m_fieldsView)
                        m_fieldsView->setColumnWidth(QKFieldsTableView::labelColumnIndex, value.toInt());
                });
    }
    if (m_labelColumnAnimation->state() == QAbstractAnimation::Running) {
        if (m_labelColumnAnimation->endValue().toInt() == width)
            return;
        m_labelColumnAnimation->stop();
    }
    const int current = m_fieldsView->columnWidth(QKFieldsTableView::labelColumnIndex);
    if (current == width)
        return;
    // Nobody would see the slide, so a hidden table takes the width at once.
    if (!m_fieldsView->isVisible()) {
        m_fieldsView->setColumnWidth(QKFieldsTableView::labelColumnIndex, width);
        return;
    }
    m_labelColumnAnimation->setStartValue(current);
    m_labelColumnAnimation->setEndValue(width);
    m_labelColumnAnimation->start();
}

void QKEntryViewController::makeFieldsTableFirstResponder()
{
    // The text still in a value's editor (a menu's click does not take the focus) is kept first.
    commitTypedText();
    if (m_fieldsView)
        m_fieldsView->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// The Add menu

void QKEntryViewController::addMenuToAddControl()
{
    const QList<DMTypePtr> types = m_editorDocument ? m_editorDocument->types() : QList<DMTypePtr>{};
    // A side effect to mind: each rebuild makes the first label the default for the next field, or
    // none when there are no labels. Whoever has chosen a label must use it before calling this.
    m_addFieldType = types.isEmpty() ? nullptr : types.first();
    if (!m_addFieldButton)
        return;
    // A new menu each time: the old one may be the one whose item is being handled.
    QMenu* old = m_addFieldButton->menu();
    auto* menu = new QMenu(m_addFieldButton);
    menu->setObjectName(QStringLiteral("addFieldMenu"));
    connect(menu->addAction(L("New Label…")), &QAction::triggered, this, &QKEntryViewController::addNewLabel);
    menu->addSeparator();
    connect(menu->addAction(L("Random Password")), &QAction::triggered, this,
            &QKEntryViewController::addRandomField);
    menu->addSeparator();
    for (int position = 0; position < types.size(); ++position) {
        QAction* item = menu->addAction(menuTitleOfType(*types.at(position)));
        item->setData(position);
        // The item remembers a position, not the label, so it fits the list of labels as it was
        // when the menu was built.
        connect(item, &QAction::triggered, this, [this, position] { addFieldOfType(position); });
    }
    m_addFieldButton->setMenu(menu);
    // setMenu() takes no ownership and the old menu is a child of the button, so without this the
    // menus would pile up with each rebuild.
    if (old)
        old->deleteLater();
}

void QKEntryViewController::addFieldOrAttachment()
{
    // False means that the attachments tab is not in front, and the command is meant for the
    // fields.
    if (!addAttachmentsOnAttachmentsTab())
        addField();
}

void QKEntryViewController::removeFieldOrAttachments()
{
    if (!removeAttachmentsOnAttachmentsTab())
        removeField();
}

void QKEntryViewController::addFieldOfType(int tag)
{
    const QList<DMTypePtr> types = m_editorDocument ? m_editorDocument->types() : QList<DMTypePtr>{};
    // The labels are read again here and may be fewer than when the menu was built.
    if (tag < 0 || tag >= types.size())
        return;
    m_addFieldType = types.at(tag);
    addField();
    UserDefaults::standardUserDefaults().setObject(m_addFieldType->key(), kEntryEditorPreviousDMType);
}

// Adds an empty field with the label in m_addFieldType and opens its value for typing. Outside
// edit mode it enters that mode first; inside it, the text still being typed is committed instead.
// Without an entry it does nothing.
void QKEntryViewController::addField()
{
    if (!m_entry)
        return;
    if (m_isEditing) {
        makeFieldsTableFirstResponder();
    } else {
        setIsEditing(true);
    }
    try {
        DMTypePtr type;
        // Three cases: a label still stored is used as it is; one no longer stored is asked for
        // again by its name and masking; with no label chosen, the Password label serves, created
        // if need be.
        if (m_addFieldType && m_addFieldType->exists())
            type = m_addFieldType;
        else if (m_addFieldType)
            type = DMType::typeWithName(m_addFieldType->name(), m_addFieldType->is_masked());
        else
            type = getPasswordTypeOrCreateAndAddToDocumentAndMenu();
        const auto field = std::make_shared<DMField>(type);
        addField(field);
        beginEditingValueOfField(field, false);
    } catch (const DatabaseException& exception) {
        // What arrives here comes from finding or creating the label, for instance; a failing
        // field->save() is caught inside addField(field) and leaves the field in the list.
        QVLog(QStringLiteral("The field could not be added: %1").arg(exception.message()));
        showEditorError(L("The field could not be added."), exception.message());
    }
}

void QKEntryViewController::addRandomField()
{
    if (!m_entry)
        return;
    // Unlike addField(), this does not switch edit mode on; outside it the field is still added,
    // but beginEditingValueOfField() opens no editor.
    makeFieldsTableFirstResponder();
    QVPasswordGeneratorPanelController* generator =
        m_editorDocument ? m_editorDocument->passwordGeneratorController() : nullptr;
    const QString password = generator ? generator->generateSuggestion() : QString();
    // Settings that leave nothing to draw from give no password: an empty field is no random one.
    if (password.isEmpty()) {
        QApplication::beep();
        return;
    }
    try {
        // The setting alone is not enough: with no label chosen yet, the Password label is used in
        // spite of it.
        const bool previousLabel =
            UserDefaults::standardUserDefaults().boolForKey(kAddRandomFieldUsesPreviousLabel) &&
            m_addFieldType;
        const DMTypePtr type =
            previousLabel ? m_addFieldType : getPasswordTypeOrCreateAndAddToDocumentAndMenu();
        const auto field = std::make_shared<DMField>(type);
        field->setEntry_id(m_entry->key());
        // Set before the field joins the entry, so that its first save holds the password and a
        // single undo takes away field and value together.
        field->setValue(password);
        addField(field);
        // The whole password is selected, so typing replaces it.
        beginEditingValueOfField(field, true);
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The field could not be added: %1").arg(exception.message()));
        showEditorError(L("The field could not be added."), exception.message());
    }
}

DMTypePtr QKEntryViewController::getPasswordTypeOrCreateAndAddToDocumentAndMenu()
{
    // The name is the translated one, so the label is looked up, and created, under the word of
    // the user's language.
    const QString name = L("Password");
    if (DMTypePtr stored = DMType::typeIfExistsWithName(name, DMModePasswordMode, true))
        return stored;
    DMTypePtr created;
    if (m_editorDocument)
        created = m_editorDocument->createTypeNamed(name, DMMode::modeWithValue(DMModePasswordMode), true);
    else
        created = DMType::create(name, DMModePasswordMode, true); // stored with its first field
    // The new label has to appear in the menu. The rebuild also resets m_addFieldType to the first
    // label, which need not be the one returned.
    addMenuToAddControl();
    return created;
}

// Serves both a new field and the undo of a removal. The undo step holds a shared pointer, so the
// field lives as long as the step does, even when it is out of the list.
void QKEntryViewController::addField(const DMFieldPtr& field)
{
    if (!m_entry || !field)
        return;
    const bool comingBack = m_undoManager->isUndoing();
    registerUndo(
        this, [this, field] { removeField(field); }, L("Add Field"));
    ++m_numberOfChangesMade;
    if (comingBack) {
        // The removed record goes when the entry is saved; the field is stored again as new.
        // Before it is back in the list: whoever stores the entry when its list changes must
        // not write it under the removed record's key, which would bring that row back.
        field->setKey(DataRecord::newKey());
        field->setNewRecord(true);
    }
    // Counted before the field goes in, so it is also the index of an appended field: with 3
    // fields the new one gets 3. A field coming back with index 1 is inserted at 1; with index 3
    // it no longer lies inside the list and is appended.
    const int count = int(m_entry->fields().size());
    if (comingBack && field->idx() >= 0 && field->idx() < count) {
        m_entry->insertFieldObject(field, field->idx());
    } else {
        m_entry->addFieldObject(field);
        field->setIdx(count);
    }
    // Must precede the save below, as a field made by addField() has not been given its entry yet.
    field->setEntry_id(m_entry->key());
    if (const DMTypePtr type = field->type(); type && type->is_masked())
        field->setDisplayedMasked(true);
    // startEditing() set this only on the fields the entry had then; one that joins later needs it
    // too. stopEditing() sets it back to true for the fields in the list.
    field->setEndSessionWhenSaving(false);
    // An entry not yet stored stores its fields with it.
    if (!m_entry->isNewRecord()) {
        try {
            field->save();
        } catch (const DatabaseException& exception) {
            // The field stays in the list and counted: the entry's save at the end of the edit
            // stores it, and reports if that fails too.
            QVLog(QStringLiteral("The new field could not be stored yet: %1").arg(exception.message()));
        }
    }
    const DMTypePtr type = field->type();
    QVStatisticsMessenger::sharedMessenger()->postObject(
        {{QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(kAddFieldAction)},
         {QStringLiteral("mode"), type ? type->mode() : QString()}},
        kStatisticsTypeAction);
    updateView();
}

// Selects the field's row and puts the cursor in its value, either with all text selected or at
// the end. It works after the current event, when updateView() has run and the menu's handler has
// returned.
void QKEntryViewController::beginEditingValueOfField(const DMFieldPtr& field, bool selectText)
{
    // The weak pointer keeps the timer from prolonging the field's life. The row is looked up only
    // when the timer fires, since the list may have changed or edit mode ended by then.
    QTimer::singleShot(0, this, [this, weak = std::weak_ptr<DMField>(field), selectText] {
        const DMFieldPtr shown = weak.lock();
        const int row = shown && m_entry && m_fieldsView ? int(m_entry->fields().indexOf(shown)) : -1;
        if (row < 0 || !m_isEditing)
            return;
        m_fieldsView->selectRow(row);
        QKFieldCellView* cell = m_fieldsView->cellView(row, QKFieldsTableView::valueColumnIndex);
        if (!cell)
            return;
        m_fieldsView->scrollTo(m_fieldsView->model()->index(row, QKFieldsTableView::valueColumnIndex));
        cell->textField()->setFocus(Qt::OtherFocusReason);
        if (selectText)
            cell->textField()->selectAll();
        else
            cell->textField()->moveCursor(QTextCursor::End);
    });
}

// ---------------------------------------------------------------------------------------------
// The New Label panel

void QKEntryViewController::addNewLabel()
{
    makeFieldsTableFirstResponder();
    // Stores the changes made so far before the panel opens; edit mode stays on.
    saveEntry();
    const QList<DMMode> modes = m_editorDocument ? m_editorDocument->modes() : QList<DMMode>{};
    if (!m_createNewLabelPanel) {
        m_createNewLabelPanel = new QKCreateNewLabelPanel(isViewLoaded() ? view()->window() : nullptr);
        m_createNewLabelPanel->setModes(modes);
        // Plain text is preselected wherever it stands in the list. If it is missing, the first
        // mode is taken, and with no modes at all the index is -1, which createNewLabel() refuses.
        int plain = 0;
        for (int position = 0; position < modes.size(); ++position)
            if (modes.at(position).value() == DMModePlainText) {
                plain = position;
                break;
            }
        m_createNewLabelPanel->createLabelModeButton()->setCurrentIndex(modes.isEmpty() ? -1 : plain);
        connect(m_createNewLabelPanel, &QKCreateNewLabelPanel::doneClicked, this,
                &QKEntryViewController::createNewLabel);
    }
    // The panel is kept between uses, so the last name and error must go; the mode and masking
    // choices are left as they were.
    m_createNewLabelPanel->createLabelNameField()->clear();
    m_createNewLabelPanel->hideError();
    m_createNewLabelPanel->show();
    m_createNewLabelPanel->raise();
    m_createNewLabelPanel->activateWindow();
    m_createNewLabelPanel->createLabelNameField()->setFocus(Qt::OtherFocusReason);
}

void QKEntryViewController::createNewLabel()
{
    QKCreateNewLabelPanel* panel = m_createNewLabelPanel;
    if (!panel)
        return;
    panel->hideError();
    // The position is used as an index into modes() below, so the panel's list must keep the order
    // of the document's modes.
    const int position = panel->createLabelModeButton()->currentIndex();
    const QString name = trimmedLabelName(panel->createLabelNameField()->text());
    const QList<DMMode> modes = m_editorDocument ? m_editorDocument->modes() : QList<DMMode>{};
    if (name.isEmpty()) {
        panel->showError(L("Enter a name for the new label."));
        return;
    }
    // Also catches an empty choice, whose index is -1, and an editor without a document, which
    // could not create the label.
    if (position < 0 || position >= modes.size() || !m_editorDocument) {
        panel->showError(L("Choose a mode for the new label."));
        return;
    }
    DMTypePtr type;
    try {
        type = m_editorDocument->createTypeNamed(name, modes.at(position),
                                                 panel->createLabelMaskingButton()->isChecked());
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The new label could not be stored: %1").arg(exception.message()));
        // The panel stays open with the name still in it, so the user can try again.
        panel->showError(L("The label could not be created."));
        return;
    }
    m_addFieldType = type;
    panel->hide();
    // Uses the label just set in m_addFieldType. The menu is rebuilt after it, not before, because
    // the rebuild would put the first label in its place.
    addField();
    addMenuToAddControl();
}

// ---------------------------------------------------------------------------------------------
// Removing

void QKEntryViewController::removeField()
{
    makeFieldsTableFirstResponder();
    if (!m_isEditing || !m_entry || !m_fieldsView)
        return;
    // The clicked row goes before the selection: with row 2 selected and row 4 clicked, field 4 is
    // removed. A clicked row outside the list falls back to the selected field, and a null one is
    // ignored by removeField(field).
    const int clicked = m_fieldsView->clickedRow();
    const QList<DMFieldPtr>& fields = m_entry->fields();
    if (clicked >= 0 && clicked < fields.size())
        removeField(fields.at(clicked));
    else
        removeField(selectedField());
}

void QKEntryViewController::rightClickDeleteField()
{
    removeField();
    QVStatisticsMessenger::postAction(kDeleteFieldAction);
}

void QKEntryViewController::removeField(const DMFieldPtr& field)
{
    if (!field || !m_entry)
        return;
    // A field that is not in the list leaves no undo step and no counted change.
    const int position = int(m_entry->fields().indexOf(field));
    if (position < 0)
        return;
    // The step keeps the removed field alive, value and label included, until it is run or the
    // undo history is cleared.
    registerUndo(
        this, [this, field] { addField(field); }, L("Remove Field"));
    ++m_numberOfChangesMade;
    // The undo puts it back here; the stored position may be stale after earlier removals.
    field->setIdx(position);
    m_entry->removeFieldObject(field);
    updateView();
}

// ---------------------------------------------------------------------------------------------
// The label popup

void QKEntryViewController::attachLabelPopup(QKFieldLabelCellView* cell)
{
    QToolButton* popup = cell->labelPopUpButton();
    auto* menu = new QMenu(popup);
    menu->setObjectName(kLabelPopupMenuIdentifier);
    popup->setMenu(menu);
    // Filled each time it opens, so that it shows the labels of the moment and the field its cell
    // holds then.
    connect(menu, &QMenu::aboutToShow, this, [this, cell, menu, popup] {
        const DMFieldPtr field = cell->objectValue();
        // The field's own label, not one found by its name: two labels may share a name.
        m_previouslySelectedType = field ? field->type() : nullptr;
        menu->clear();
        const QList<DMTypePtr> types = m_editorDocument ? m_editorDocument->types() : QList<DMTypePtr>{};
        for (const DMTypePtr& type : types) {
            QAction* item = menu->addAction(menuTitleOfType(*type));
            item->setCheckable(true);
            // Compared by key, so that of two labels with the same name only the field's own is
            // ticked.
            item->setChecked(field && type->key() == field->type_id());
            connect(item, &QAction::triggered, this,
                    [this, type, popup, weak = std::weak_ptr<DMField>(field)] {
                        // What the popup's binding does: the field takes the label, then the action runs.
                        const DMFieldPtr chosen = weak.lock();
                        // Picking the label the field already has would register an undo step that
                        // changes nothing.
                        if (chosen && chosen->type_id() != type->key()) {
                            commitTypedText();
                            chosen->setType(type);
                            changeTypeByPopupButton(popup);
                        }
                    });
        }
    });
}

void QKEntryViewController::changeTypeByPopupButton(QWidget* popup)
{
    DMFieldPtr field;
    // The popup sits somewhere inside a cell, so the search climbs from parent to parent until a
    // cell with a field turns up; without one nothing is registered.
    for (QWidget* widget = popup; widget && !field; widget = widget->parentWidget())
        if (auto* cell = qobject_cast<QKFieldCellView*>(widget))
            field = cell->objectValue();
    if (!field)
        return;
    // The field already carries the new label here, so the old one comes from
    // m_previouslySelectedType, saved when the menu opened. The step takes its own copy before the
    // member is reset.
    registerUndo(
        this, [this, previous = m_previouslySelectedType, field] { setType(previous, field); },
        L("Change Label"));
    m_previouslySelectedType.reset();
    // Not while the popup's menu is still handling its item.
    QTimer::singleShot(0, this, &QKEntryViewController::updateView);
}

void QKEntryViewController::setType(const DMTypePtr& type, const DMFieldPtr& field)
{
    if (!field)
        return;
    // Reads the current label before replacing it. After a change from A to B, undo calls
    // setType(A), which registers setType(B) as the redo.
    registerUndo(
        this, [this, current = field->type(), field] { setType(current, field); }, L("Change Label"));
    field->setType(type);
    updateView();
}

// ---------------------------------------------------------------------------------------------
// Moving by dragging

bool QKEntryViewController::tableViewWriteRows(QKTableView* tableView, const QList<int>& rows,
                                               QMimeData* data)
{
    (void)tableView;
    if (rows.isEmpty() || !data)
        return false;
    QByteArray archive;
    QDataStream stream(&archive, QIODevice::WriteOnly);
    // One row number travels, the first of those dragged, as the qint32 that tableViewAcceptDrop()
    // reads back.
    stream << qint32(rows.first());
    if (stream.status() != QDataStream::Ok) {
        QVLog(QStringLiteral("Error archiving rowIndexes while writing to the pasteboard: %1")
                  .arg(stream.status()));
        return false;
    }
    data->setData(kFieldRowsType, archive);
    return true;
}

Qt::DropAction QKEntryViewController::tableViewValidateDrop(QKTableView* tableView, const QMimeData* data,
                                                            QObject* source, int row, DropOperation operation)
{
    (void)row;
    // A row number means something only in the table it came from, so both ends of the drag must
    // be the fields table.
    const bool fromFields = tableView == m_fieldsView && source == m_fieldsView;
    // Only a drop between rows counts, as dragFieldAt() reads its target as the gap above a row.
    if (!fromFields || operation != DropOperation::Above || !m_isEditing || !data ||
        !data->hasFormat(kFieldRowsType))
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool QKEntryViewController::tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                                                DropOperation operation)
{
    (void)tableView;
    if (operation != DropOperation::Above || !data || !data->hasFormat(kFieldRowsType))
        return false;
    QDataStream stream(data->data(kFieldRowsType));
    qint32 source = -1;
    stream >> source;
    // An empty or cut-off archive fails here; a number outside the list is left to dragFieldAt()
    // to ignore.
    if (stream.status() != QDataStream::Ok) {
        QVLog(QStringLiteral("Error unarchiving rowData while accepting drop: %1").arg(stream.status()));
        return false;
    }
    dragFieldAt(source, row);
    return true;
}

// Moves the field at source into the gap above target, where target may equal the number of fields
// for the end of the list. The move is counted and saved at once, and its undo runs through here
// again, so it is saved as well and registers the redo.
void QKEntryViewController::dragFieldAt(int source, int target)
{
    makeFieldsTableFirstResponder();
    if (!m_entry)
        return;
    const int count = int(m_entry->fields().size());
    if (source < 0 || source >= count)
        return;
    if (target > count) {
        QVLog(QStringLiteral("Adjusting proposedRow from %1 to %2").arg(target).arg(count));
        target = count;
    }
    target = std::max(0, target);
    // Above the field at target: the field ends at target, or one less when it came from above.
    const int moved = target <= source ? target : target - 1;
    // Both gaps beside the field lead here: for source 2, target 2 and target 3 each give 2.
    if (moved == source)
        return;
    const DMFieldPtr field = m_entry->fields().at(source);
    m_entry->moveField(source, moved);
    ++m_numberOfChangesMade;
    saveEntry();
    updateView();
    if (m_fieldsView)
        m_fieldsView->selectRow(moved);
    // Back above the field that now follows the source position.
    const int back = source > moved ? source + 1 : source;
    const QString labelName = field->labelName().isEmpty() ? L("Field") : field->labelName();
    registerUndo(
        this, [this, moved, back] { dragFieldAt(moved, back); }, L("Move %1").arg(labelName));
}

void QKEntryViewController::showEditorError(const QString& message, const QString& detail)
{
    // Before the view is loaded there is no window to attach to, and the alert is given null.
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* alert = new Alert(window);
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(detail);
    alert->addButton(L("OK"));
    alert->beginSheetModalForWindow(window, {});
}

} // namespace rr

// Edit mode of the entry editor: entering it, and leaving it with the save that reports back to
// the main window.
#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"

#include <QLabel>
#include <utility>

namespace rr {

void QKEntryViewController::startEditing()
{
    if (m_isEditing)
        return;
    m_isEditing = true;
    m_fieldsEdited = false;
    updateView();
    // The whole edit reaches the sync session once, when edit mode ends.
    if (m_entry)
        for (const DMFieldPtr& field : m_entry->fields())
            field->setEndSessionWhenSaving(false);
}

void QKEntryViewController::stopEditing()
{
    const bool wasEditing = m_isEditing;
    // What is still in a cell's editor belongs to this edit.
    if (m_fieldsView)
        m_fieldsView->endEditing();
    m_isEditing = false;
    const DMEntryPtr entry = m_entry;
    if (wasEditing && entry) {
        for (const DMFieldPtr& field : entry->fields())
            field->setEndSessionWhenSaving(true);
        const bool fieldsEdited = std::exchange(m_fieldsEdited, false);
        if (entry->isDirty() || entry->isNewRecord() || fieldsEdited) {
            try {
                entry->save();
            } catch (const RurureruException& exception) {
                // The edit stays in memory (the record stays dirty); the window must still thaw.
                QVLog(QStringLiteral("The entry could not be saved: %1").arg(exception.message()));
                auto* alert = new Alert(isViewLoaded() ? view()->window() : nullptr);
                alert->setAlertStyle(Alert::Style::Critical);
                alert->setMessageText(L("The entry could not be saved."));
                alert->setInformativeText(exception.message());
                alert->addButton(L("OK"));
                alert->beginSheetModalForWindow(isViewLoaded() ? view()->window() : nullptr, {});
            }
        }
    }
    updateView();
    if (m_editingDelegate)
        m_editingDelegate->editingViewControllerDidFinishSavingEntry(this, entry);
}

void QKEntryViewController::setIsEditing(bool editing)
{
    if (editing)
        startEditing();
    else
        stopEditing();
}

void QKEntryViewController::makeDefaultFirstResponderBasedOnSelectedTab()
{
    if (!isViewLoaded())
        return;
    // Editing starts at the record's name; otherwise the fields take the keyboard.
    if (m_isEditing) {
        m_nameField->setFocusPolicy(Qt::StrongFocus);
        m_nameField->setFocus(Qt::OtherFocusReason);
    } else {
        m_fieldsView->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace rr

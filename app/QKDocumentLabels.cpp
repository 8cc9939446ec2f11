// The vault document's labels: the list it keeps, the labels sheet's commands and the merge.
#include "app/QKDocument.h"

#include "app/AppKeys.h"
#include "app/QKTypesSheetController.h"
#include "editing/QKMergeLabelsWindowController.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QApplication>
#include <QCollator>
#include <algorithm>

namespace rr {

namespace {

// Action codes for the statistics messenger. Opening the sheet posts its code alone; the other
// three go out with the label's mode.
constexpr int kStatisticsShowTypes = 51;
constexpr int kStatisticsAddType = 52;
constexpr int kStatisticsChangeTypeMode = 53;
constexpr int kStatisticsRemoveType = 54;

void postTypesDidChange()
{
    NotificationCenter::defaultCenter().post(QKTypesDidChangedNotification);
}

void postTypeStatistics(int action, const DMType& type)
{
    // Without a shared messenger the event is dropped.
    if (const auto messenger = QVStatisticsMessenger::sharedMessenger())
        messenger->postObject(
            {{QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(action)},
             {QStringLiteral("mode"), type.mode()}},
            QVStatisticsMessageTypeAction);
}

QList<QKTypesSortDescriptor> storedTypesSortDescriptors()
{
    // Zero, read here as sorting by name, gives A to Z; any other number puts the most used labels
    // first.
    if (UserDefaults::standardUserDefaults().integerForKey(QKCustomizeLabelsSortKey) == 0)
        return {{QStringLiteral("name"), true}};
    return {{QStringLiteral("frequency"), false}};
}

// Writes the failure to the log as well as showing it, so the engine's message outlasts the alert.
// The empty callback means nothing waits for the answer.
void showDatabaseFailure(QWidget* window, const QString& message, const DatabaseException& exception)
{
    QVLog(QStringLiteral("%1 %2").arg(message, exception.message()));
    auto* alert = new Alert(window);
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(exception.message());
    alert->addButton(L("OK"));
    alert->beginSheetModalForWindow(window, {});
}

} // namespace

// The list

void QKDocument::_observeModel(const DMTypePtr& type)
{
    // The lambdas hold a plain pointer: a counted one, stored in the label's own connection, would
    // keep the label alive. Qt drops the connection when the label is destroyed, so the pointer
    // can't outlive it.
    DMType* label = type.get();
    connect(label, &DataModel::dirtyChanged, this, [this, label](bool dirty) {
        // Only the turn to dirty saves; the turn back to clean must not start another save.
        if (dirty)
            _saveObservedType(*label);
    });
    // The save comes first, so observers told of the change find the new mode already written. A
    // failed save is shown by _saveObservedType and doesn't stop the notification.
    connect(label, &DMType::modeObjectChanged, this, [this, label] {
        _saveObservedType(*label);
        postTypesDidChange();
        postTypeStatistics(kStatisticsChangeTypeMode, *label);
    });
}

void QKDocument::_ignoreModel(const DMTypePtr& type)
{
    // Null for signal and slot cuts every connection from this label to the document, both those
    // made in _observeModel, and leaves other receivers connected.
    disconnect(type.get(), nullptr, this, nullptr);
}

// Called from signal handlers, so a database exception must end here: Qt doesn't support
// exceptions thrown out of a slot.
void QKDocument::_saveObservedType(DMType& type)
{
    try {
        type.save();
    } catch (const DatabaseException& exception) {
        // The alert goes on the labels sheet when that is showing, since the document window
        // beneath it is covered by the sheet.
        QWidget* window = m_typesSheetController && m_typesSheetController->sheet()->isVisible()
                              ? m_typesSheetController->sheet()
                              : windowForSheet();
        showDatabaseFailure(window, L("The label could not be saved."), exception);
    }
}

void QKDocument::setTypes(const QList<DMTypePtr>& types)
{
    // Compares the pointers in order: the same labels in a new order count as a change, while an
    // identical list causes no reload or notification.
    if (types == m_types)
        return;
    // Old labels are released from observation before the list is replaced; a label in both lists
    // is then connected once, not twice.
    for (const DMTypePtr& type : std::as_const(m_types))
        _ignoreModel(type);
    m_types = types;
    for (const DMTypePtr& type : std::as_const(m_types))
        _observeModel(type);
    _typesDidChange();
}

void QKDocument::insertObjectInTypesAtIndex(const DMTypePtr& type, int index)
{
    if (!type)
        return;
    // An index out of range is moved to the nearest end: with three labels, 9 appends at 3 and -1
    // inserts at 0.
    m_types.insert(std::clamp(index, 0, int(m_types.size())), type);
    _observeModel(type);
    _typesDidChange();
}

void QKDocument::removeObjectFromTypesAtIndex(int index)
{
    // Callers pass the result of indexOf, which is -1 for a label no longer in the list, and that
    // does nothing here.
    if (index < 0 || index >= m_types.size())
        return;
    _ignoreModel(m_types.takeAt(index));
    _typesDidChange();
}

void QKDocument::replaceObjectInTypesAtIndex(int index, const DMTypePtr& type)
{
    if (index < 0 || index >= m_types.size() || !type || m_types.at(index) == type)
        return;
    // Disconnected before the slot is overwritten, as the list may hold the last reference to the
    // old label.
    _ignoreModel(m_types.at(index));
    m_types[index] = type;
    _observeModel(type);
    _typesDidChange();
}

void QKDocument::_typesDidChange()
{
    // The sheet reloads first, so it already shows the new list when the notification's observers
    // run.
    if (m_typesSheetController)
        m_typesSheetController->reloadData();
    postTypesDidChange();
}

QList<DMTypePtr> QKDocument::arrangedTypes() const
{
    // Sorts a copy; m_types keeps its own order, so indexes into the result are not valid for the
    // insert and remove methods.
    QList<DMTypePtr> arranged = m_types;
    if (m_typesSortDescriptors.isEmpty())
        return arranged;
    // Only the first descriptor counts.
    const QKTypesSortDescriptor descriptor = m_typesSortDescriptors.first();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool byFrequency = descriptor.key == QLatin1String("frequency");
    std::stable_sort(arranged.begin(), arranged.end(), [&](const DMTypePtr& a, const DMTypePtr& b) {
        // Equal frequencies fall through to the name, which then runs A to Z in either direction.
        // Descending, b with 5, a with 5 and c with 2 come out as a, b, c.
        if (byFrequency && a->frequency() != b->frequency())
            return descriptor.ascending ? a->frequency() < b->frequency() : a->frequency() > b->frequency();
        const int byName = collator.compare(a->name(), b->name());
        return byFrequency || descriptor.ascending ? byName < 0 : byName > 0;
    });
    return arranged;
}

// Changes only the order in memory; the stored preference is untouched, which lets
// _typesSheetDidEnd restore it.
void QKDocument::setTypesSortDescriptors(const QList<QKTypesSortDescriptor>& descriptors)
{
    m_typesSortDescriptors = descriptors;
    if (m_typesSheetController)
        m_typesSheetController->reloadData();
}

DMTypePtr QKDocument::createTypeNamed(const QString& name, const DMMode& mode, bool masked)
{
    DMTypePtr type = DMType::create(name, mode.value(), masked);
    // Saved before it joins the list, so a failed save throws to the caller with the list
    // unchanged.
    type->save();
    insertObjectInTypesAtIndex(type, int(m_types.size()));
    return type;
}

// The labels sheet

void QKDocument::editTypes()
{
    if (EditWindowController* window = editWindowController(); window && window->isEditing())
        window->endEditing();
    // Counts are refreshed before the sheet is filled; if reading them fails, the sheet isn't
    // opened.
    try {
        DMType::scanTableColumns();
        for (const DMTypePtr& type : std::as_const(m_types))
            type->setupUsageCount();
    } catch (const DatabaseException& exception) {
        showDatabaseFailure(windowForSheet(), L("The labels could not be read from the vault."), exception);
        return;
    }
    m_typesSheetController->reloadData();
    QDialog* sheet = m_typesSheetController->sheet();
    // With the sheet already up, the command only refreshes its rows.
    if (!SheetManager::shared().sheetParent(sheet)) {
        // However the sheet ends (Done, Escape, the lock), the stored order comes back.
        QPointer<QKDocument> self(this);
        SheetManager::shared().beginSheet(sheet, windowForSheet(), [self](int) {
            if (self)
                self->_typesSheetDidEnd();
        });
    }
    QVStatisticsMessenger::postAction(kStatisticsShowTypes);
}

// Ending the sheet leads to _typesSheetDidEnd, which does the closing work. A sheet still queued
// behind another is ended too, or it would appear later.
void QKDocument::dismissTypesSheet()
{
    // A name still being typed is taken first.
    m_typesSheetController->commitEditing();
    QDialog* sheet = m_typesSheetController->sheet();
    if (SheetManager::shared().sheetParent(sheet) || SheetManager::shared().isQueued(sheet))
        SheetManager::shared().endSheet(sheet, ModalResponse::OK);
}

void QKDocument::_typesSheetDidEnd()
{
    // Also when the lock ordered the sheet out: a name being typed is kept, not dropped.
    m_typesSheetController->commitEditing();
    // A column sort lasts only while the sheet is open.
    setTypesSortDescriptors(storedTypesSortDescriptors());
    postTypesDidChange();
    // Not while the lock closes the vault.
    if (m_sharedAutoFillStore && m_veilDBManager->isDatabaseUnlocked() && !isApplicationLocked())
        m_sharedAutoFillStore->clearStoreAndRefillWithCompletion({});
}

void QKDocument::tableViewSortDescriptorsDidChange(const QList<QKTypesSortDescriptor>& descriptors)
{
    setTypesSortDescriptors(descriptors);
}

void QKDocument::addType()
{
    DMTypePtr type;
    try {
        type = createTypeNamed(L("New label"), DMMode::defaultMode());
    } catch (const DatabaseException& exception) {
        showDatabaseFailure(m_typesSheetController->sheet(), L("The label could not be saved."), exception);
        return;
    }
    // The insertion has already reloaded the table, so the new row exists to scroll to.
    m_typesSheetController->scrollToType(type);
    postTypeStatistics(kStatisticsAddType, *type);
}

void QKDocument::removeType()
{
    const DMTypePtr type = m_typesSheetController->selectedType();
    if (!type) {
        QApplication::beep();
        return;
    }
    int count = 0;
    try {
        count = DMType::getCountForType(type->key());
    } catch (const DatabaseException& exception) {
        showDatabaseFailure(m_typesSheetController->sheet(), L("The label could not be deleted."), exception);
        return;
    }
    // A label no field uses goes without a question.
    if (count < 1) {
        _performRemoveType(type);
        return;
    }
    auto* alert = new Alert(m_typesSheetController->sheet());
    alert->setObjectName(QStringLiteral("removeTypeAlert"));
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(L("Are you sure you want to delete the label '%1'?").arg(type->name()));
    alert->setInformativeText(
        L("Deleting this label will cause %1 field(s) with this label to be deleted as well.").arg(count));
    alert->addButton(L("Cancel"));
    alert->addButton(L("Delete Label"));
    QPointer<QKDocument> self(this);
    // The callback holds its own reference to the label, so a selection changed meanwhile can't
    // redirect the deletion. Cancel was added first, which makes Delete Label the second button.
    alert->beginSheetModalForWindow(m_typesSheetController->sheet(), [self, type](int returnCode) {
        if (self && returnCode == ModalResponse::SecondButton)
            self->_performRemoveType(type);
    });
}

// The argument must not refer to an element of m_types: it is read again for the statistics after
// the list has let the label go.
void QKDocument::_performRemoveType(const DMTypePtr& type)
{
    try {
        // The database goes first, so on failure the label stays in the list and still matches
        // what is stored.
        type->destroy();
    } catch (const DatabaseException& exception) {
        showDatabaseFailure(m_typesSheetController->sheet(), L("The label could not be deleted."), exception);
        return;
    }
    removeObjectFromTypesAtIndex(int(m_types.indexOf(type)));
    postTypeStatistics(kStatisticsRemoveType, *type);
}

QKMergeLabelsWindowController* QKDocument::mergeLabelsWindowController()
{
    // Made on demand. Locking closes the window and clears the pointer, so the next merge builds a
    // new controller.
    if (!m_mergeLabelsWindowController) {
        auto* controller = new QKMergeLabelsWindowController(this);
        controller->setDelegate(this);
        addWindowController(controller);
        m_mergeLabelsWindowController = controller;
    }
    // The member is typed as the base class so that the lock's closing code can handle it; this
    // method alone assigns it, which makes the cast valid.
    return static_cast<QKMergeLabelsWindowController*>(m_mergeLabelsWindowController.data());
}

void QKDocument::mergeTypes()
{
    const DMTypePtr type = m_typesSheetController->selectedType();
    if (!type) {
        QApplication::beep();
        return;
    }
    QList<DMTypePtr> candidates = arrangedTypes();
    // A label can't be merged into itself, so it is left out of the targets, which keep the order
    // the sheet shows.
    candidates.removeAll(type);
    QKMergeLabelsWindowController* controller = mergeLabelsWindowController();
    controller->setTypeToMerge(type);
    controller->setTypes(candidates);
    SheetManager::shared().beginSheet(controller->sheet(), m_typesSheetController->sheet());
}

void QKDocument::mergeLabelIntoLabel(const DMTypePtr& label, const DMTypePtr& target)
{
    try {
        label->mergeInto(target);
    } catch (const DatabaseException& exception) {
        // The merge rolled back whole: both labels are as they were.
        showDatabaseFailure(m_typesSheetController->sheet(), L("The labels could not be merged."), exception);
        return;
    }
    // Only the merged label leaves the list; the target stays in its place.
    removeObjectFromTypesAtIndex(int(m_types.indexOf(label)));
}

} // namespace rr

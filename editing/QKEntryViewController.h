#pragma once

#include "editing/IconSelectorDelegate.h"
#include "editing/IconSelectorViewController.h"
#include "editing/QKCreateNewLabelPanel.h"
#include "editing/QKEditingViewController.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"
#include "uikit/QKTableView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVariantAnimation;

namespace rr {

class QKAttachmentServices;
class QKAttachmentsViewController;
class QKAutoCompleteTextView;
class QKEditingViewControllerDelegate;
class QKEntryAttachmentsController;
class QKEntryEditorDocument;
class QKFieldActions;
class QKFieldCellView;
class QKFieldLabelCellView;
class QKFieldsTableView;
class UndoManager;

// The entry editor of the main window's detail pane. It shows the record given to it, its
// fields in order with masked labels hidden behind bullets, and in edit mode takes what is
// typed into the name and the values: each change counted, undoable, and saved when edit mode ends.
class QKEntryViewController : public QKEditingViewController,
                              public QKTableViewResponder,
                              public DMEntryFieldValueDelegate,
                              public IconSelectorDelegate {
    Q_OBJECT
  public:
    explicit QKEntryViewController(const QString& nibName = QStringLiteral("EntryView"),
                                   QObject* parent = nullptr);
    ~QKEntryViewController() override;

    Document* document() const { return m_document; }
    void setDocument(Document* document) { m_document = document; }
    WindowController* windowController() const { return m_windowController; }
    void setWindowController(WindowController* controller) { m_windowController = controller; }
    // Not owned.
    void setEditingDelegate(QKEditingViewControllerDelegate* delegate) { m_editingDelegate = delegate; }
    QKEditingViewControllerDelegate* editingDelegate() const { return m_editingDelegate; }

    DMEntryPtr entry() const { return m_entry; }
    // nullptr shows nothing. Showing the entry already shown changes nothing; another entry
    // takes the undo history of the last one with it.
    void setEntry(const DMEntryPtr& entry);
    void drainData() { setEntry(nullptr); }
    // Reads the shown record again from the vault.
    void reloadData();

    // --- edit mode (QKEntryViewControllerEditing.cpp) ---
    bool isEditing() const { return m_isEditing; }
    // While editing, saves of the entry's fields do not end the sync session each.
    void startEditing();
    // Leaves edit mode and saves the entry when it changed, then tells the editing delegate,
    // also when it was not editing or the save failed. The undo history of the edit goes.
    void stopEditing();
    // YES is startEditing. NO leaves edit mode with the save and its report, and keeps the undo
    // history and the sync session as they are (a lock or a sync that must not wait).
    void setIsEditing(bool editing);
    // Changes since the last save; only whether there are any matters.
    quint64 numberOfChangesMade() const { return m_numberOfChangesMade; }
    // The window's undo history of this editor's changes.
    UndoManager* undoManager() const { return m_undoManager; }
    // A sync applying its changes stops the observation, so that they count and register nothing.
    void startObservingEntryAttributeChanges();
    void stopObservingEntryAttributeChanges();
    // What is still in the name or a value's editor becomes the entry's, with its undo.
    void commitTypedText();
    void makeDefaultFirstResponderBasedOnSelectedTab();
    bool showProtectedFields() const { return m_showProtectedFields; }
    void setShowProtectedFields(bool show);
    void toggleAllMaskedFields() { setShowProtectedFields(!m_showProtectedFields); }

    // --- commands the main window forwards (QKFieldActions) ---
    QKFieldActions* fieldActions() const { return m_fieldActions; }
    // The field of the fields table's selected row; nullptr when none.
    DMFieldPtr selectedField() const;
    // The field a command acts on: the right-clicked row's, else the selected one.
    DMFieldPtr commandField() const;
    void toggleMasking();
    // Copies the field's value through the eraseboard. NO when nothing was copied.
    bool copySelectedField();
    // Opens the field by its label's mode: a web address in the browser, an e-mail address in
    // the mail program, a phone number for calling. NO when nothing was opened.
    bool launchField();
    // While a field is edited, the password replaces the selected field's value; otherwise nothing.
    void acceptPasswordSuggestion(const QString& password);

    // --- the field list: adding, removing, relabelling, moving (QKEntryViewControllerFields.cpp) ---
    // Not owned; the labels, modes and generator come from it.
    void setEditorDocument(QKEntryEditorDocument* document) { m_editorDocument = document; }
    QKEntryEditorDocument* editorDocument() const { return m_editorDocument; }
    // The main window's Add and Remove commands (in edit mode).
    void addFieldOrAttachment();
    void removeFieldOrAttachments();
    // The pull-down of labels to add a field of; shown in edit mode.
    QToolButton* addFieldButton() const { return m_addFieldButton; }
    // The label addField gives the new field; the menu's first label after each rebuild.
    DMTypePtr addFieldType() const { return m_addFieldType; }
    void addMenuToAddControl();
    // A field of addFieldType (or the password label when there is none), its value being edited.
    void addField();
    // The Add menu's label items: tag is the label's position in the document's labels.
    void addFieldOfType(int tag);
    // A field with a generated password, of the password label.
    void addRandomField();
    void addNewLabel();
    // The New Label panel's Done.
    void createNewLabel();
    // The panel, once addNewLabel made it.
    QKCreateNewLabelPanel* createNewLabelPanel() const { return m_createNewLabelPanel; }
    // In edit mode: the field of the clicked row when the context menu is open, else the selected one.
    void removeField();
    void rightClickDeleteField();
    // The label popup of a label cell chose a label.
    void changeTypeByPopupButton(QWidget* popup);
    void setType(const DMTypePtr& type, const DMFieldPtr& field);
    // Moves the field at source above the field at target (target may be one past the end).
    void dragFieldAt(int source, int target);

    // The drag of a field's row, as QKTableView asks the responder.
    bool tableViewWriteRows(QKTableView* tableView, const QList<int>& rows, QMimeData* data) override;
    Qt::DropAction tableViewValidateDrop(QKTableView* tableView, const QMimeData* data, QObject* source,
                                         int row, DropOperation operation) override;
    bool tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                             DropOperation operation) override;

    // --- the Attachments tab (QKEntryViewControllerAttachments.cpp) ---
    enum Tab { FieldsTab = 0, AttachmentsTab = 1 };
    QKEntryAttachmentsController* attachments() const { return m_attachments; }
    // Not owned: what exporting and opening attachments need of the window.
    void setAttachmentServices(QKAttachmentServices* services);
    void selectTab(int tab);
    bool attachmentsTabSelected() const;
    // The Add and Remove commands on the Attachments tab; NO on the Fields tab, which does not
    // take them here.
    bool addAttachmentsOnAttachmentsTab();
    bool removeAttachmentsOnAttachmentsTab();
    // The attachments view has the keyboard (its copy and paste are the attachments').
    bool attachmentsViewHasFocus() const;
    QTabBar* tabViewSegmentedControl() const { return m_tabViewSegmentedControl; }
    // The Attachments tab's grid and list.
    QKAttachmentsViewController* attachmentsViewController() const { return m_attachmentsViewController; }
    QLabel* paperClip() const { return m_paperClip; }

    QLineEdit* nameField() const { return m_nameField; }
    // The entry's icon; in edit mode a click offers the icon picker.
    QToolButton* selectedIconButton() const { return m_selectedIconButton; }
    void iconButtonPushed();
    // The picker while it is open.
    IconSelectorViewController* iconSelector() const { return m_iconSelector; }
    // The picker's choice.
    void selectedImageWithImageName(const QString& imageName) override;
    // The entry's icon as one undoable change ("Edit Icon"), saved with the entry when edit
    // mode ends; an empty name is the kind's own icon.
    void updateImageFileName(const QString& imageName);
    QLabel* categoryLabel() const { return m_categoryLabel; }
    QLabel* favoriteLabel() const { return m_favoriteLabel; }
    QKFieldsTableView* fieldsView() const { return m_fieldsView; }

    // Shows the record's name and fields again.
    void updateView();
    // The values take the editors' font again, and every row is measured in it.
    void fixedWidthFontPreferenceChanged(bool fixedWidth) override;
    // A row's height: measured once per field at the value column's width.
    double tableViewHeightOfRow(int row);
    // Measures every row again (font, column width or values changed).
    void triggerTableRowHeightCalculation();

    // QKTableViewResponder: the fields table's copy is the selected field's.
    Operations tableViewOperations(const QKTableView* tableView) const override;
    void tableViewCopy(QKTableView* tableView, QObject* sender) override;
    bool tableViewValidateAction(QKTableView* tableView, const QString& command) override;

    // DMEntryFieldValueDelegate
    void fieldValueChanged(DMEntry& entry, DMField& field, int index, const QVariantMap& change) override;
    void fieldChanged(DMEntry& entry, DMField& field, int index, const QVariantMap& change) override;

    // The editor copies the selected field itself ("copy"), and undoes and redoes its changes.
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;
    // The value editor that has the keyboard, whose typing Undo and Redo take first.
    QKAutoCompleteTextView* focusedTypingEditor() const;

  signals:
    // Whether every field is shown unmasked changed ("showProtectedFields").
    void showProtectedFieldsChanged(bool show);

  protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class QKFieldActions;
    // The Fields and Attachments tabs around the fields table; the paperclip joins the header.
    QWidget* makeTabs(QHBoxLayout* header);
    // Another entry opens on the Fields tab.
    void updateAttachmentsTab();
    void updatePaperclip();
    // The field list's Add shows in edit mode on the Fields tab; the Attachments tab has its own.
    void updateAddFieldButton();

    // A row's two cells, made for its field's kind.
    void makeCellsOfRow(int row, const DMFieldPtr& field);
    void updateValueOfRow(int row);
    void applyRowHeights();
    // Typed text reaches the field when the row's editing ends, undoable as "Change Field Value".
    void cellEditingDidEnd(QKFieldCellView* cell, const QString& text);
    void cellTextDidChange(QKFieldCellView* cell);
    void fieldsSelectionDidChange();
    // Sets a field's value with its reverse registered.
    void setFieldValue(const QString& value, const DMFieldPtr& field);
    void nameEditingFinished();
    void entryNameChanged(const QString& name);
    void entryFavoriteChanged(bool favorite);
    void updateHeader();
    // Tab and Shift+Tab in edit mode: the name, then each value in turn.
    bool moveKeyFocus(QWidget* from, bool forward);
    void setEditingState(bool editing);
    // Saves the entry when it changed and reports to the editing delegate either way.
    void saveEntry();
    void beginUndoGroup();
    void endUndoGroup();
    // In a group of its own, named unless it is an undo registering its redo.
    void registerUndo(const void* target, std::function<void()> reverse, const QString& actionName);
    void clearUndoStack();
    void refreshTableRowHeightsAndMaintainSelection();
    // The field list's controls and menus, made with the view.
    void makeFieldListControls(QWidget* view, QBoxLayout* layout);
    void attachLabelPopup(QKFieldLabelCellView* cell);
    // Commits what is typed and gives the table the keyboard, before the list changes.
    void makeFieldsTableFirstResponder();
    // Over 0.4 s while the table is on screen, at once otherwise.
    void animateLabelColumnToWidth(int width);
    DMTypePtr getPasswordTypeOrCreateAndAddToDocumentAndMenu();
    // Puts the field into the list (or back, for an undone removal) and stores it at once.
    void addField(const DMFieldPtr& field);
    void removeField(const DMFieldPtr& field);
    // On the next turn: the field's row selected and its value taking the keyboard.
    void beginEditingValueOfField(const DMFieldPtr& field, bool selectText);
    // An alert on the editor's window; the caller has logged the failure.
    void showEditorError(const QString& message, const QString& detail);

    QPointer<Document> m_document;
    QPointer<WindowController> m_windowController;
    QKEditingViewControllerDelegate* m_editingDelegate = nullptr;
    DMEntryPtr m_entry;
    bool m_showProtectedFields = false;
    bool m_isEditing = false;
    quint64 m_numberOfChangesMade = 0;
    bool m_observingEntryAttributes = false;
    // The name last seen, the old value of the next name change.
    QString m_observedName;
    bool m_observedFavorite = false;
    QMetaObject::Connection m_nameConnection;
    QMetaObject::Connection m_favoriteConnection;
    UndoManager* m_undoManager = nullptr;
    QKFieldActions* m_fieldActions = nullptr;
    QLineEdit* m_nameField = nullptr;
    QToolButton* m_selectedIconButton = nullptr;
    QPointer<IconSelectorViewController> m_iconSelector;
    // A password or PIN value changed since edit mode began (usage statistics when it ends).
    bool m_updatedPasswordsDuringEditing = false;
    bool m_updatedPINSDuringEditing = false;
    QLabel* m_favoriteLabel = nullptr;
    QLabel* m_categoryLabel = nullptr;
    QKFieldsTableView* m_fieldsView = nullptr;
    QKEntryEditorDocument* m_editorDocument = nullptr;
    QToolButton* m_addFieldButton = nullptr;
    DMTypePtr m_addFieldType;
    // The label a field had when its label popup opened: the undo of the change restores it.
    DMTypePtr m_previouslySelectedType;
    QPointer<QKCreateNewLabelPanel> m_createNewLabelPanel;
    QVariantAnimation* m_labelColumnAnimation = nullptr;
    QKEntryAttachmentsController* m_attachments = nullptr;
    QTabBar* m_tabViewSegmentedControl = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QKAttachmentsViewController* m_attachmentsViewController = nullptr;
    QLabel* m_paperClip = nullptr;
};

} // namespace rr

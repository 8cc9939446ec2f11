#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"
#include "uikit/QKTableView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace rr {

class QKEditingViewControllerDelegate;
class QKFieldCellView;
class QKFieldsTableView;

// The entry editor of the main window's detail pane. It shows the record given to it, its
// fields in order with masked labels hidden behind bullets; editing comes with the editor.
class QKEntryViewController : public ViewController, public QKTableViewResponder {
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
    // nullptr shows nothing.
    void setEntry(const DMEntryPtr& entry);
    void drainData() { setEntry(nullptr); }
    // Reads the shown record again from the vault.
    void reloadData();

    // --- edit mode (QKEntryViewControllerEditing.cpp) ---
    bool isEditing() const { return m_isEditing; }
    // While editing, saves of the entry's fields do not end the sync session each.
    void startEditing();
    // Leaves edit mode and saves the entry when it changed, then tells the editing delegate,
    // also when it was not editing or the save failed.
    void stopEditing();
    // NO is stopEditing.
    void setIsEditing(bool editing);
    void makeDefaultFirstResponderBasedOnSelectedTab();
    bool showProtectedFields() const { return m_showProtectedFields; }
    void setShowProtectedFields(bool show);
    void toggleAllMaskedFields() { setShowProtectedFields(!m_showProtectedFields); }

    // --- commands the main window forwards ---
    // The field of the fields table's selected row; nullptr when none.
    DMFieldPtr selectedField() const;
    // Flips the selected field's displayed mask.
    void toggleMasking();
    // What copying the field puts on the clipboard: its value, or the current code of a
    // two-step field. Empty when there is nothing to copy.
    static QString valueToCopy(const DMField& field);
    // Copies the selected field's value through the eraseboard. NO when nothing was copied.
    bool copySelectedField();
    // Opens the selected field by its label's mode: a web address in the browser, an e-mail
    // address in the mail program, a phone number for calling. NO when nothing was opened.
    bool launchField();
    // While a field is edited, the password replaces the selected field's value; otherwise nothing.
    void acceptPasswordSuggestion(const QString& password);
    // The link a field opens; invalid for a field that opens nothing.
    static QUrl launchURLForField(const DMField& field);

    QLabel* nameField() const { return m_nameField; }
    QKFieldsTableView* fieldsView() const { return m_fieldsView; }

    // Shows the record's name and fields again.
    void updateView();
    // The font of the field values.
    QFont preferredFont() const;
    // A row's height: measured once per field at the value column's width.
    double tableViewHeightOfRow(int row);
    // Measures every row again (font, column width or values changed).
    void triggerTableRowHeightCalculation();

    // QKTableViewResponder: the fields table's copy is the selected field's.
    Operations tableViewOperations(const QKTableView* tableView) const override;
    void tableViewCopy(QKTableView* tableView, QObject* sender) override;
    bool tableViewValidateAction(QKTableView* tableView, const QString& command) override;

    // The editor copies the selected field itself ("copy").
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  protected:
    QWidget* loadView() override;

  private:
    // A row's two cells, made for its field's kind.
    void makeCellsOfRow(int row, const DMFieldPtr& field);
    void updateValueOfRow(int row);
    void applyRowHeights();
    // Typed text reaches the field when the row's editing ends.
    void cellEditingDidEnd(QKFieldCellView* cell, const QString& text);

    QPointer<Document> m_document;
    QPointer<WindowController> m_windowController;
    QKEditingViewControllerDelegate* m_editingDelegate = nullptr;
    DMEntryPtr m_entry;
    bool m_showProtectedFields = false;
    bool m_isEditing = false;
    // A field's value was typed in this edit: its entry is saved when the edit ends.
    bool m_fieldsEdited = false;
    QLabel* m_nameField = nullptr;
    QKFieldsTableView* m_fieldsView = nullptr;
};

} // namespace rr

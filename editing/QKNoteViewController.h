#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/ViewController.h"

class QLineEdit;
class QPlainTextEdit;

namespace rr {

class QKEditingViewControllerDelegate;

// The note editor of the main window's detail pane. It shows the note's text; editing comes
// with the editor, until then the text is read-only.
class QKNoteViewController : public ViewController {
    Q_OBJECT
  public:
    explicit QKNoteViewController(const QString& nibName = QStringLiteral("NoteView"),
                                  QObject* parent = nullptr);
    ~QKNoteViewController() override;

    // Not owned.
    void setEditingDelegate(QKEditingViewControllerDelegate* delegate) { m_editingDelegate = delegate; }
    QKEditingViewControllerDelegate* editingDelegate() const { return m_editingDelegate; }

    DMEntryPtr entry() const { return m_entry; }
    // A note, or nullptr to show nothing.
    void setEntry(const DMEntryPtr& entry);
    void drainData() { setEntry(nullptr); }

    bool isEditing() const { return m_isEditing; }
    // YES once a click on the text put the note into edit mode.
    bool clickEditing() const { return m_clickEditing; }

    // While the note is edited, inserts the password at the selection; otherwise nothing.
    void acceptPasswordSuggestion(const QString& password);

    // Shows the in-note search field and focuses it.
    void activateSearchInNoteField();
    // Selects the next occurrence of the search field's text (any case), wrapping around.
    // NO when the note does not hold it.
    bool searchInNote();

    QPlainTextEdit* noteTextView();
    QLineEdit* searchInNoteField();

    // The text of the note's note field; empty when it has none.
    static QString noteText(const DMEntry& entry);

  protected:
    QWidget* loadView() override;

  private:
    QKEditingViewControllerDelegate* m_editingDelegate = nullptr;
    DMEntryPtr m_entry;
    bool m_isEditing = false;
    bool m_clickEditing = false;
    QPlainTextEdit* m_noteTextView = nullptr;
    QLineEdit* m_searchInNoteField = nullptr;
};

} // namespace rr

#pragma once

#include "editing/QKEditingViewController.h"
#include "editing/QKNoteDataDetector.h"
#include "frameworks/RAViroDezad/DMEntry.h"

#include <QFont>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace rr {

class QKEditingViewControllerDelegate;

// The note editor of the main window's detail pane. A shown note is read-only; the Edit command
// or a click into the text starts edit mode. Every change reaches the note field at once, the
// record's name follows the note's title, and the record is saved every few seconds while it
// changes and when edit mode ends.
class QKNoteViewController : public QKEditingViewController {
    Q_OBJECT
  public:
    explicit QKNoteViewController(const QString& nibName = QStringLiteral("NoteView"),
                                  QObject* parent = nullptr);
    ~QKNoteViewController() override;

    // Not owned.
    void setEditingDelegate(QKEditingViewControllerDelegate* delegate) { m_editingDelegate = delegate; }
    QKEditingViewControllerDelegate* editingDelegate() const { return m_editingDelegate; }

    DMEntryPtr entry() const { return m_entry; }
    // A note, or nullptr to show nothing. Showing the note already shown changes nothing.
    void setEntry(const DMEntryPtr& entry);
    void drainData() { setEntry(nullptr); }

    bool isEditing() const { return m_isEditing; }
    bool canEdit() const { return true; }
    // Edit mode as the main window sees it; clickEditingChanged tells it.
    bool clickEditing() const { return m_clickEditing; }
    // The text changed since the last save.
    bool editingHasTakenPlace() const { return m_editingHasTakenPlace; }

    void startEditing();
    // Leaves edit mode and saves; outside edit mode only reports to the editing delegate. A text
    // that ends up changed gets its "updated_at" stamped.
    void stopEditing();
    // Leaves edit mode, saves when the text changed, ends the sync session, then runs the
    // completion (before a lock or a sync). The completion runs before this returns.
    void endEditingWithCompletion(std::function<void()> completion);
    // A mouse press into the read-only text starts edit mode.
    void didClickNote();

    // While the note is edited, inserts the password at the selection; otherwise nothing.
    void acceptPasswordSuggestion(const QString& password);

    // Shows the in-note search field and focuses it.
    void activateSearchInNoteField();
    void dismissSearchInNoteField();
    // Selects the next occurrence of the search field's text (any case), wrapping around.
    // NO when the note does not hold it.
    bool searchInNote();

    QPlainTextEdit* noteTextView();
    QLineEdit* searchInNoteField();
    // The repeating save while the text changes.
    QTimer* autosaveTimer() const { return m_autosaveTimer; }
    // One tick of the autosave: saves when the text changed, reports either way.
    void saveChanges() { saveChangesAndEndSession(false, {}); }

    // The text of the note's note field; empty when it has none.
    static QString noteText(const DMEntry& entry);

    // Links, mail addresses and phone numbers are marked in a read-only note when the General
    // preference asks for it; editing shows the plain text.
    bool isDataDetectionEnabled() const { return m_isDataDetectionEnabled; }
    const QList<QKNoteDataDetector::Link>& detectedLinks() const { return m_detectedLinks; }
    // Opens the detected link at a position of the text. NO when there is none or it was refused.
    bool openLinkAt(int position);
    // The font the editors share; the text view takes it at once, at 14 points.
    void setPreferredFont(const QFont& font) override;
    // A text mostly in a right-to-left script is laid out right to left as a whole.
    static Qt::LayoutDirection writingDirection(const QString& text);

  signals:
    void clickEditingChanged(bool clickEditing);

  protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void detectData();
    void turnOffDataDetection();
    void rescanNoteView();
    void updateControls();
    void adjustTextViewForLanguageDirection();
    void showContextMenu(const QPoint& position);
    void setClickEditing(bool clickEditing);
    void beginEditMode();
    void loadText();
    void textDidChange();
    void startAutosaveTimer();
    void saveChangesAndEndSession(bool endSession, const std::function<void()>& completion);
    void reportSaved();

    QKEditingViewControllerDelegate* m_editingDelegate = nullptr;
    DMEntryPtr m_entry;
    bool m_isEditing = false;
    bool m_clickEditing = false;
    bool m_editingHasTakenPlace = false;
    // Text set by the editor itself, not typed.
    bool m_loadingText = false;
    QString m_originalText;
    bool m_isDataDetectionEnabled = false;
    QList<QKNoteDataDetector::Link> m_detectedLinks;
    QTimer* m_autosaveTimer = nullptr;
    QPlainTextEdit* m_noteTextView = nullptr;
    const QObject* m_noteViewport = nullptr;
    QLineEdit* m_searchInNoteField = nullptr;
};

} // namespace rr

/*
 * Presents a sync key as lines of words, or collects such words and gives the recovered key to a
 * delegate. The mode, and for showing also the key, must be set before the view loads, because
 * loading builds one kind of cell and later changes do not rebuild it. The word fields report back
 * through the overridden delegate methods, which check lines and move the focus.
 */
#pragma once

#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "platform/foundation/SecureBytes.h"
#include "sync/QKRescueWordTextField.h"
#include "sync/QKSyncKeySetupPages.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

#include <QList>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

namespace rr {

class QKRescueWordTableRowView;

// The sync key as four lines of five words: shown to be written down (not editable), or entered
// word by word to get the key back (editable, the value at creation).
class QKRescueWordlistViewController : public QKNavigationContentViewController,
                                       public QKRescueWordTextFieldDelegate {
    Q_OBJECT
  public:
    // These two mark the ends of a line: Backtab is handled specially in the first column, Tab and
    // the marking of an invalid line in the last.
    static inline const QString FirstWordColumnID = QStringLiteral("FirstWordColumnID");
    static inline const QString FifthWordColumnID = QStringLiteral("FifthWordColumnID");
    static inline const QString QKSyncKeyWordListHelpURLKey = QStringLiteral("QKSyncKeyWordListHelpURLKey");
    // Posted by done() in show mode only.
    static constexpr int kWordsConfirmedStatisticsAction = 103;

    explicit QKRescueWordlistViewController(QObject* parent = nullptr);
    ~QKRescueWordlistViewController() override;

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    QKRescueWordlistViewDelegate* delegate() const { return m_delegate; }
    // The delegate is not owned and may be null; it has to outlive the page or be reset.
    void setDelegate(QKRescueWordlistViewDelegate* delegate) { m_delegate = delegate; }
    const SecureBytes& syncKeyData() const { return m_syncKeyData; }
    void setSyncKeyData(const SecureBytes& key) { m_syncKeyData = key; }
    const QVSessionSyncKeyHelper::WordList& wordlistToDisplay() const { return m_wordlistToDisplay; }
    // Empty before the view loads; in show mode it holds one empty list for each line.
    const QList<QList<QKRescueWordTextField*>>& inputLines() const { return m_inputLines; }

    // Null for a row out of range or before the table is built.
    QKRescueWordTableRowView* rowView(int row) const { return m_rows.value(row); }
    // Show mode: the word shown in a line's column.
    QString displayedWord(int row, int column) const;
    int selectedRow() const { return m_selectedRow; }
    // Like the other widget getters, null until loadView() has run.
    QPushButton* submitButton() const { return m_submitButton; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* instructionLabel() const { return m_instructionLabel; }
    QWidget* doNotPhotoView() const { return m_doNotPhotoView; }
    QFrame* tableView() const { return m_tableView; }

  public slots:
    // Confirms the written list in show mode, or decodes the entered words in entry mode.
    void done();
    void enteredToken(QKRescueWordTextField* field);

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

    // QKRescueWordTextFieldDelegate
    void textFieldWillBecomeFirstResponder(QKRescueWordTextField* field) override;
    void controlTextDidEndEditing(QKRescueWordTextField* field) override;
    bool doCommand(QKRescueWordTextField* field, Command command) override;

  private:
    void buildTable();
    QWidget* makeWordCell(int row, int column);
    void _prepareWordlistForDisplay();
    bool _isRowValidForIndex(int row) const;
    bool _isInputComplete() const;
    void _updateBackgroundColorForRow(int row, unsigned state);
    void _updateErrorLabelWith(const QString& text);
    void _moveToPreviousTextFieldBeforeTextField(QKRescueWordTextField* field);
    void _moveToNextTextFieldAfterTextField(QKRescueWordTextField* field);
    void focusLater(QWidget* widget);
    void focusNow(QWidget* widget);
    void selectRow(int row);

    bool m_editable = true;
    QKRescueWordlistViewDelegate* m_delegate = nullptr;
    // Read once, while the view loads in show mode.
    SecureBytes m_syncKeyData;
    QVSessionSyncKeyHelper::WordList m_wordlistToDisplay;
    // Plain pointers, indexed by row and then column. The destructor goes through them, so the
    // fields must still exist when the page is destroyed.
    QList<QList<QKRescueWordTextField*>> m_inputLines;
    QList<QList<QLabel*>> m_displayCells;
    // Filled in both modes, in line order, so that the index is the row number.
    QList<QKRescueWordTableRowView*> m_rows;
    // -1 until a word field first gets the focus.
    int m_selectedRow = -1;

    QLabel* m_instructionLabel = nullptr;
    QLabel* m_descriptiveText = nullptr;
    QWidget* m_doNotPhotoView = nullptr;
    QLabel* m_noPhotoLabel = nullptr;
    QFrame* m_tableView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_submitButton = nullptr;
};

} // namespace rr

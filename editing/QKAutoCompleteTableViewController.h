#pragma once

#include "editing/QKAutoCompleteSuggestionSelectedDelegate.h"
#include "frameworks/CoreRurureru/QVCompletionResult.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class QListWidget;

namespace rr {

// The rows of the suggestion list: standard suggestions, the action list (the loader's values in
// front of nine ready-made actions) or the password review and warnings, each in its own table.
// The tables never take the keyboard focus: it stays in the field being typed into.
class QKAutoCompleteTableViewController : public ViewController {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 20;
    // Rows sit this far apart (row and spacing).
    static constexpr int kRowPitch = 22;

    // A ready-made action: the row's name and the action text it puts into the field.
    struct ActionPreset {
        QString name;
        QVCompletionResult result;
    };

    explicit QKAutoCompleteTableViewController(int autoCompleteType, QObject* parent = nullptr);
    ~QKAutoCompleteTableViewController() override;

    int autoCompleteType() const { return m_autoCompleteType; }
    void setAutoCompleteType(int type);
    void setSelectionDelegate(QKAutoCompleteSuggestionSelectedDelegate* delegate)
    {
        m_selectionDelegate = delegate;
    }

    // Shows results in the type's table; answers whether any row is shown.
    bool updateCompletions(const QList<QVCompletionResult>& results);
    void selectNextRow();
    void selectPreviousRow();
    // The widest row name of the action list; 0 for the others.
    double longestWidthOfStaticSuggestions();

    // The table of the current type, nullptr for an unknown type.
    QListWidget* presentedTableView();
    QListWidget* standardTable() { return tableOfType(1); }
    QListWidget* fetchlingActionTable() { return tableOfType(2); }
    QListWidget* passwordWarningsTable() { return tableOfType(3); }

    int numberOfRows();
    QString rowText(int row);
    // The text a row puts into the field, empty for a row that offers none.
    QString completionResultValue(int row);
    bool isGroupRow(int row) const;
    int selectedRow();
    // Previews the row in the field; false for rows that cannot be chosen (headers, warnings).
    bool shouldSelectRow(int row);

    // The nine actions, their label names taken from the vault's labels as they are now.
    static QList<ActionPreset> computeActionPresets();

  protected:
    QWidget* loadView() override;

  private:
    QListWidget* tableOfType(int type);
    QListWidget* makeTable(const QString& name);
    void tableViewClicked(QListWidget* table, int row);
    void fillStandardRows(const QList<QVCompletionResult>& results);
    void fillActionRows(const QList<QVCompletionResult>& results);
    void fillPasswordRows(const QList<QVCompletionResult>& results);
    void showRows(QListWidget* table, const QList<QVCompletionResult>& rows);
    void selectRow(int row);
    bool isPasswordList() const { return m_autoCompleteType == 3 || m_autoCompleteType == 4; }

    int m_autoCompleteType;
    QKAutoCompleteSuggestionSelectedDelegate* m_selectionDelegate = nullptr;
    QPointer<QListWidget> m_standardTable;
    QPointer<QListWidget> m_fetchlingActionTable;
    QPointer<QListWidget> m_passwordWarningsTable;
    QList<QVCompletionResult> m_standardCompletions;
    // Row names and their results, in row order: the loader's rows first, the presets last.
    // Kept as pairs, so that a loader value named like a preset never takes the preset's text.
    QList<ActionPreset> m_actionRows;
    QList<QVCompletionResult> m_passwordWarnings;
};

} // namespace rr

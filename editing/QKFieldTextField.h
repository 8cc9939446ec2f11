#pragma once

#include <QPlainTextEdit>

namespace rr {

// How a cell is drawn: on the table's background, or inside the selected row.
enum class QKCellBackgroundStyle { Normal, Emphasized };

// The text of a fields-table cell: wrapped, without frame or scroll bars, on the row's own
// background. Not editable, it takes no clicks and no focus, so the table selects the row;
// editable, Return ends the row's editing (Shift+Return breaks the line) and Escape asks to
// cancel it.
class QKFieldTextField : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit QKFieldTextField(QWidget* parent = nullptr);

    // The text the cell was given or last kept; typing changes toPlainText() only.
    QString stringValue() const { return m_stringValue; }
    void setStringValue(const QString& value);
    // Keeps the typed text as the string value; what was typed before is no longer the
    // field's own to undo.
    void keepTypedText()
    {
        m_stringValue = toPlainText();
        document()->clearUndoRedoStacks();
    }

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);

    virtual void setBackgroundStyle(QKCellBackgroundStyle style);
    void setTextColor(const QColor& color) { setTextColorOf(this, color); }

    // The text colour of a cell's parts in that style, from the application's palette (a
    // part's own palette holds the colour set last).
    static QColor textColorForStyle(const QWidget* widget, QKCellBackgroundStyle style);
    static void setTextColorOf(QWidget* widget, const QColor& color);

    QSize sizeHint() const override;

    // Takes a suggestion shown behind the typed text as the text, before the row's editing
    // ends by moving on (Tab); fields that suggest nothing have none.
    virtual void useSuggestion() {}

  signals:
    void returnPressed();
    void escapePressed();
    // Focus left the field while it was editable.
    void editingLeft();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QString m_stringValue;
};

} // namespace rr

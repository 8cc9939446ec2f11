#pragma once

#include <QLineEdit>
#include <QPointer>

namespace rr {

class QKRescueWordTextField;

// What a word field tells the page it is on.
class QKRescueWordTextFieldDelegate {
  public:
    enum class Command { InsertNewline, DeleteBackward, DeleteForward, InsertTab, InsertBacktab };

    virtual ~QKRescueWordTextFieldDelegate() = default;
    virtual void textFieldWillBecomeFirstResponder(QKRescueWordTextField* field) = 0;
    // Editing ended (focus left, or Return): the field holds a list word or nothing.
    virtual void controlTextDidEndEditing(QKRescueWordTextField* field) = 0;
    // A key that moves between fields; answers whether the page consumed it.
    virtual bool doCommand(QKRescueWordTextField* field, Command command) = 0;
};

// One word of the rescue word list: letters are taken only while some list word begins with the
// whole text, and the field keeps at most one list word.
class QKRescueWordTextField : public QLineEdit {
    Q_OBJECT
  public:
    explicit QKRescueWordTextField(QWidget* parent = nullptr);
    ~QKRescueWordTextField() override;

    QKRescueWordTextFieldDelegate* customDelegate() const { return m_delegate; }
    void setCustomDelegate(QKRescueWordTextFieldDelegate* delegate) { m_delegate = delegate; }
    int rowIndex() const { return m_row; }
    void setRowIndex(int row) { m_row = row; }
    QString columnIdentifier() const { return m_column; }
    void setColumnIdentifier(const QString& column) { m_column = column; }

    // Offered tokens (typed, pasted or completed): an empty field keeps the first when it is a
    // list word; a field holding a word keeps it and takes none of the others.
    static QString acceptedToken(const QString& current, const QStringList& offered);
    // The field's value as a token: the list's spelling of its word, or nothing.
    void validateToken();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void refuseInput();
    void pasteTokens();
    void endEditing();
    void focusChanged(QWidget* old, QWidget* now);

    QKRescueWordTextFieldDelegate* m_delegate = nullptr;
    int m_row = 0;
    QString m_column;
};

} // namespace rr

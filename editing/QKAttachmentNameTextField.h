#pragma once

#include <QLineEdit>

namespace rr {

// The editor of an attachment's name in the grid and the list. When editing begins it selects
// the name without its extension, so that typing keeps the file's type.
class QKAttachmentNameTextField : public QLineEdit {
    Q_OBJECT
  public:
    explicit QKAttachmentNameTextField(QWidget* parent = nullptr);

    // The name to edit, taken once: a row that changes while it is typed (its thumbnail came)
    // does not put back what was typed over.
    void setName(const QString& name);

    // The length of the name before its extension's dot; 0 when the name has no extension
    // or nothing before its dot (".hidden").
    static int baseNameLength(const QString& name);

  protected:
    void focusInEvent(QFocusEvent* event) override;

  private:
    bool m_hasName = false;
    bool m_selectedBaseName = false;
};

} // namespace rr

#pragma once

#include "platform/ui/Responder.h"

#include <QPointer>
#include <QWidget>

namespace rr {

// The text a user selected in a text widget (line, text or plain-text edit) answers Copy, and
// Cut where the text can be edited, before anything behind the widget in the chain: with a
// note's sentence selected, Copy takes the sentence, not the whole record. Without a selection
// the widget does not claim the commands, and they go on down the chain as before.
class TextSelectionResponder : public Responder {
  public:
    // The widget the chain starts from; nullptr or a widget of another kind claims nothing.
    void setWidget(QWidget* widget) { m_widget = widget; }
    // Whether the widget is a text widget with a selection, so that it claims commands.
    bool hasSelection() const;

    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  private:
    bool canCut() const;

    QPointer<QWidget> m_widget;
};

} // namespace rr

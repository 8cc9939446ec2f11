/*
 * Answers alerts from a queue filled in advance, one entry per alert in the order added, and keeps
 * a record of what each alert would have shown.
 */
#include "platform/ui/AlertScript.h"

#include "platform/foundation/Log.h"

#include <QCheckBox>
#include <QPushButton>

namespace rr {

AlertScript::AlertScript(std::initializer_list<int> codes)
{
    for (int code : codes)
        m_answers.append({code, false});
}

AlertScript& AlertScript::answerSuppressing(int code)
{
    m_answers.append({code, true});
    return *this;
}

AlertScript::Answer AlertScript::answer(const Alert& alert, bool asSheet)
{
    ShownAlert shown;
    shown.style = alert.alertStyle();
    shown.messageText = alert.messageText();
    shown.informativeText = alert.informativeText();
    for (const QPushButton* button : alert.buttons())
        shown.buttonTitles.append(button->text());
    shown.showsHelp = alert.showsHelp();
    shown.helpAnchor = alert.helpAnchor();
    shown.showsSuppressionButton = alert.showsSuppressionButton();
    shown.hasAccessoryView = alert.accessoryView() != nullptr;
    shown.asSheet = asSheet;
    // Recorded before an answer is picked, so an alert that finds the queue empty is recorded too.
    m_shown.append(shown);

    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    QVLog(QStringLiteral("Alert script has no answer left for \"%1\"").arg(shown.messageText));
    // With the queue empty the Cancel button is pressed: for OK and Cancel in that order the index
    // is 1 and the code FirstButton + 1. Without such a button the code is ModalResponse::Cancel.
    const QPushButton* cancel = alert.cancelButton();
    const int index = static_cast<int>(alert.buttons().indexOf(cancel));
    return {cancel ? ModalResponse::FirstButton + index : ModalResponse::Cancel, false};
}

} // namespace rr

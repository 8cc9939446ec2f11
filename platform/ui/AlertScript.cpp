#include "platform/ui/AlertScript.h"

#include "platform/foundation/Log.h"

#include <QCheckBox>
#include <QPushButton>

namespace rr {

namespace {
AlertScript* g_active = nullptr;
}

AlertScript::AlertScript(std::initializer_list<int> codes) : m_previous(g_active)
{
    for (int code : codes)
        m_answers.append({code, false});
    g_active = this;
}

AlertScript::~AlertScript()
{
    g_active = m_previous;
}

AlertScript& AlertScript::answerSuppressing(int code)
{
    m_answers.append({code, true});
    return *this;
}

AlertScript* AlertScript::active()
{
    return g_active;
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
    m_shown.append(shown);

    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    QVLog(QStringLiteral("Alert script has no answer left for \"%1\"").arg(shown.messageText));
    const QPushButton* cancel = alert.cancelButton();
    const int index = static_cast<int>(alert.buttons().indexOf(cancel));
    return {cancel ? ModalResponse::FirstButton + index : ModalResponse::Cancel, false};
}

} // namespace rr

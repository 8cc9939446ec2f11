/*
 * Turns an alert held as data into a platform alert, with one button for each action, and passes
 * the answer back to the action at the same index. With a window the alert is a sheet that answers
 * later through a callback; otherwise it runs modally and the action is performed before
 * presentAlert() returns.
 */
#include "frameworks/CoreRurureru/QVMacAlertController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Alert.h"

namespace rr {

namespace {
Alert::Style alertStyleForType(int type)
{
    switch (type) {
    case QVMacAlertController::Warning:
        return Alert::Style::Warning;
    case QVMacAlertController::Critical:
        return Alert::Style::Critical;
    // The type is a plain int, so a value outside the enum ends up here.
    default:
        return Alert::Style::Informational;
    }
}
} // namespace

QVMacAlertController::QVMacAlertController(const QString& title, const QString& description, int style)
    : QVMacAlertController(title, description, QString(), style)
{
}

QVMacAlertController::QVMacAlertController(const QString& title, const QString& description,
                                           const QString& warningString, int style)
    : m_title(title), m_description(description), m_warningString(warningString), m_style(style)
{
}

QString QVMacAlertController::informativeText() const
{
    if (m_warningString.isEmpty())
        return m_description;
    return m_warningString + QStringLiteral("\n\n") + m_description;
}

void QVMacAlertController::presentAlert() const
{
    auto* alert = new Alert(m_window);
    alert->setAlertStyle(alertStyleForType(m_type));
    alert->setMessageText(m_title);
    alert->setInformativeText(informativeText());
    for (const QVAlertAction& action : m_actions)
        alert->addButton(action.title());
    if (m_actions.isEmpty())
        alert->addButton(L("OK"));

    // The actions are copied: the answer may come after this controller is gone.
    const auto perform = [actions = m_actions](int code) {
        // Button codes count up from FirstButton in the order added, so the second button gives
        // index 1. The lone "OK" finds an empty list and performs nothing.
        const int chosen = code - ModalResponse::FirstButton;
        if (chosen >= 0 && chosen < actions.size())
            actions.at(chosen).perform();
    };
    // The pointer turns null when the widget is destroyed, and the alert then runs modally.
    if (m_window) {
        alert->beginSheetModalForWindow(m_window, perform);
        return;
    }
    const int code = alert->runModal();
    delete alert;
    perform(code);
}

} // namespace rr

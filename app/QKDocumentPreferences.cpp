#include "app/QKDocument.h"

#include "app/PreferenceController.h"
#include "app/QKApplicationMenu.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/EditWindowController.h"

namespace rr {

void QKDocument::showPreferencePanel()
{
    if (!m_preferenceController) {
        // Not among the document's window controllers: showing the vault again after an
        // unlock must not bring the preferences back.
        m_preferenceController = new PreferenceController(this);
    }
    auto* preferences = static_cast<PreferenceController*>(m_preferenceController.data());
    EditWindowController* main = editWindowController();
    preferences->showCenteredOn(main ? main->window() : nullptr);
    setPreferencesWindowItemAvailable(true);
    QVStatisticsMessenger::postAction(QVStatisticsActionShowPreferences);
}

void QKDocument::showPreferencesTabWithIdentifier(const QString& identifier)
{
    showPreferencePanel();
    static_cast<PreferenceController*>(m_preferenceController.data())->showTabWithIdentifier(identifier);
}

} // namespace rr

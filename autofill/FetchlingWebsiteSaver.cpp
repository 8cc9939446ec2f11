/*
 * Offers to store the requesting site on the entry whose credential is about to be delivered.
 * askUserToAddWebsiteFieldToEntry first rules out sites that are unusable, already on the entry or
 * already staged, then asks or follows the remembered answer. addWebsite settles which label the
 * new field gets, and its overload stages the field, updates the entry in memory and refreshes the
 * autofill store. The caller's completion carries the delivery, so failures along the way are
 * logged and the flow goes on to call it.
 */
#include "autofill/FetchlingWebsiteSaver.h"

#include "autofill/FetchlingStatistics.h"
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"

#include <QCheckBox>
#include <QComboBox>

namespace rr {

FetchlingWebsiteSaver::FetchlingWebsiteSaver(VeilDBManager& manager, UserDefaults& defaults)
    : m_manager(manager), m_defaults(defaults)
{
}

FetchlingWebsiteSaver::~FetchlingWebsiteSaver()
{
    *m_alive = false;
}

std::optional<FetchlingWebsiteTexts> FetchlingWebsiteSaver::websiteTextsForURL(const QUrl& url)
{
    const QString scheme = url.scheme();
    // QUrl parses a bare "example.com" as a path with no host, so the whole text stands in for the
    // host.
    const QString host = url.host().isEmpty() ? url.toString() : url.host();
    if (host.isEmpty())
        return std::nullopt;
    const QStringList labels = host.split(QLatin1Char('.'));
    FetchlingWebsiteTexts texts;
    texts.matchText = labels.size() == 3 ? labels[1] + QLatin1Char('.') + labels[2] : host;
    texts.siteText = scheme.isEmpty() ? host : scheme + QStringLiteral("://") + host;
    // The address comes from the program asking: only a web site goes into the vault.
    if (!QVAutoFillStore::serviceForWebsite(texts.siteText))
        return std::nullopt;
    return texts;
}

// The completion's argument tells whether the save question was shown and answered here; each exit
// before the alert passes false.
void FetchlingWebsiteSaver::askUserToAddWebsiteFieldToEntry(const DMEntryPtr& entry,
                                                            const QUrl& receivedFullURL,
                                                            Completion completion)
{
    const std::optional<FetchlingWebsiteTexts> texts = websiteTextsForURL(receivedFullURL);
    if (!entry || !texts) {
        completion(false);
        return;
    }
    try {
        // The fields must be loaded before the loop below can compare them.
        entry->loadAssociations();
    } catch (const DatabaseException& e) {
        // The credential was read already; it is delivered without the offer.
        QVLog(QStringLiteral("The entry's web sites could not be read: %1").arg(e.message()));
        completion(false);
        return;
    }
    for (const DMFieldPtr& field : entry->fields()) {
        if (field->isURL() && !field->value().isEmpty() && field->value().contains(texts->matchText)) {
            completion(false);
            return;
        }
    }
    // Staged sites wait for the application's merge and need not be among the entry's fields yet,
    // so they are checked separately.
    if (isWebsiteAlreadyStagedToBeAddedForEntryId(entry->key(), texts->matchText)) {
        completion(false);
        return;
    }
    const QString site = texts->siteText;
    // Once the question is suppressed, the last stored answer decides: yes adds the site without
    // asking, no goes straight to the completion.
    if (m_defaults.boolForKey(QKAddWebsitePreferenceSuppressionKey)) {
        if (m_defaults.boolForKey(QKAddWebsitePreferenceKey))
            addWebsite(site, entry, [completion] { completion(false); });
        else
            completion(false);
        return;
    }
    auto* alert = new Alert;
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(L("Save for Next Time?"));
    alert->setInformativeText(
        L("Rurureru will display this entry in the AutoFill suggestions menu for this URL."));
    alert->addButton(L("Yes"));
    alert->addButton(L("No"));
    alert->setShowsSuppressionButton(true);
    QCheckBox* suppression = alert->suppressionButton();
    // The sheet can outlive this object. The handler tests the weak pointer before it touches any
    // member, and after destruction it returns without calling the completion.
    std::weak_ptr<bool> alive = m_alive;
    alert->beginSheetModalForWindow(m_window, [this, alive, suppression, site, entry, completion](int code) {
        if (alive.expired())
            return;
        if (suppression->isChecked())
            m_defaults.setBool(true, QKAddWebsitePreferenceSuppressionKey);
        const bool adding = code == ModalResponse::FirstButton;
        // The answer is stored each time but read only while suppression is on. Ticking the box
        // together with "No" therefore means that later sites are skipped silently.
        m_defaults.setBool(adding, QKAddWebsitePreferenceKey);
        if (adding)
            addWebsite(site, entry, [completion] { completion(true); });
        else
            completion(true);
    });
}

bool FetchlingWebsiteSaver::isWebsiteAlreadyStagedToBeAddedForEntryId(const QString& entryKey,
                                                                      const QString& website)
{
    try {
        return DMStagedAutoFillDatabase::containsValue(m_manager, entryKey, website);
    } catch (const DatabaseException& e) {
        // Asking again is the harmless side: the merge adds a value only once.
        QVLog(QStringLiteral("The staged web sites could not be read: %1").arg(e.message()));
        return false;
    }
}

QList<FetchlingWebsiteSaver::Label> FetchlingWebsiteSaver::urlLabels()
{
    Error error;
    // Labels are selected by their mode, not their name, so a URL label the user has renamed still
    // counts.
    const SQLRows rows =
        m_manager.rowsFor(QStringLiteral("SELECT id, name FROM types WHERE mode = 'url';"), {}, &error);
    if (error)
        QVLog(QStringLiteral("The web-site labels could not be read: %1").arg(error.fullText()));
    QList<Label> labels;
    for (const SQLRow& row : rows)
        labels.append({row.value(0).toString(), row.value(1).toString()});
    return labels;
}

// Returns null when the label can't be saved; the caller then adds no site but still runs its
// completion.
DMTypePtr FetchlingWebsiteSaver::makeWebsiteLabel()
{
    QVLog("We have no url types");
    // A new label: a "Website" label of another kind stays as the user made it.
    DMTypePtr label = DMType::create(QStringLiteral("Website"));
    label->setModeObject(DMMode::modeWithValueAndName(DMModeURLMode, L("URL / Website")));
    try {
        label->save();
    } catch (const DatabaseException& e) {
        QVLog(QStringLiteral("The web-site label could not be made: %1").arg(e.message()));
        return nullptr;
    }
    return label;
}

// Finds the label in order of least effort: the remembered one, a new one if there are none, the
// single one if there is just one, and otherwise a question to the user.
void FetchlingWebsiteSaver::addWebsite(const QString& website, const DMEntryPtr& entry,
                                       std::function<void()> completion)
{
    if (m_defaults.boolForKey(QKAddWebsiteTypeSuppressionKey)) {
        const QString key = m_defaults.stringForKey(QKAddWebsiteTypeKey);
        DMTypePtr stored = key.isEmpty() ? nullptr : DMType::typeWithKey(key);
        // The remembered label may have been deleted since; in that case the choice starts over
        // with the current labels.
        if (stored && stored->exists()) {
            addWebsite(website, stored, entry);
            completion();
            return;
        }
    }
    const QList<Label> labels = urlLabels();
    if (labels.isEmpty()) {
        if (const DMTypePtr label = makeWebsiteLabel())
            addWebsite(website, label, entry);
        completion();
        return;
    }
    if (labels.size() == 1) {
        if (const DMTypePtr label = DMType::typeWithKey(labels.first().key))
            addWebsite(website, label, entry);
        completion();
        return;
    }
    chooseLabel(labels, website, entry, std::move(completion));
}

void FetchlingWebsiteSaver::chooseLabel(const QList<Label>& labels, const QString& website,
                                        const DMEntryPtr& entry, std::function<void()> completion)
{
    auto* alert = new Alert;
    alert->setMessageText(L("Choose the label for this URL in Rurureru"));
    alert->setInformativeText(L("This label will be displayed for the URL on the entry."));
    auto* popUp = new QComboBox;
    popUp->setObjectName(QStringLiteral("labelPopUp"));
    popUp->setAccessibleName(L("Label"));
    popUp->setFixedSize(200, 28);
    // By key: two labels may share a name.
    for (const Label& label : labels)
        popUp->addItem(label.name, label.key);
    alert->setAccessoryView(popUp);
    alert->addButton(L("Choose Label"));
    alert->addButton(L("Cancel"));
    alert->setShowsSuppressionButton(true);
    QCheckBox* suppression = alert->suppressionButton();
    std::weak_ptr<bool> alive = m_alive;
    alert->beginSheetModalForWindow(
        m_window, [this, alive, suppression, popUp, website, entry, completion](int code) {
            if (alive.expired())
                return;
            // The box is stored before the button is looked at, so it counts even with "Cancel".
            // Cancelling also removes the remembered key, and with an empty key addWebsite goes
            // back to choosing among the labels.
            if (suppression->isChecked())
                m_defaults.setBool(true, QKAddWebsiteTypeSuppressionKey);
            if (code != ModalResponse::FirstButton) {
                m_defaults.removeObjectForKey(QKAddWebsiteTypeKey);
                completion();
                return;
            }
            const DMTypePtr label = DMType::typeWithKey(popUp->currentData().toString());
            // If the label can no longer be found, nothing is remembered or added, but the
            // completion still runs.
            if (label) {
                m_defaults.setObject(label->key(), QKAddWebsiteTypeKey);
                addWebsite(website, label, entry);
            }
            completion();
        });
}

// Staging comes first because it can fail: on an exception the entry, the statistics and the
// autofill store are left untouched. True means that the field was staged; the store's own result
// is only logged.
bool FetchlingWebsiteSaver::addWebsite(const QString& website, const DMTypePtr& type, const DMEntryPtr& entry)
{
    DMFieldPtr field = DMField::create(type, website);
    field->setEntry_id(entry->key());
    try {
        DMStagedAutoFillDatabase::stageField(m_manager, entry->key(), type->key(), field->value());
    } catch (const DatabaseException& e) {
        // The credential is still delivered; the site is offered again next time.
        QVLog(QStringLiteral("The web site could not be staged: %1").arg(e.message()));
        return false;
    }
    FetchlingStatistics::post(FetchlingStatistics::WebsiteAddedToEntry);
    // In memory only: the application writes the entry when it merges the staged field.
    entry->addFieldObject(field);
    // The callback captures the entry's shared pointer by value, which keeps the entry alive until
    // the store is ready.
    QVAutoFillStore::setupSharedStoreWithCompletion([entry](QVAutoFillStore* store) {
        store->saveRecordsForEntries({entry}, [](bool success) {
            QVLog(QStringLiteral("Here's the result of adding the entry - %1").arg(int(success)));
        });
    });
    return true;
}

// Only the two suppression flags go. The remembered answer and label key stay, but they are not
// read again until the user ticks the matching box.
void FetchlingWebsiteSaver::resetDialogSuppression()
{
    m_defaults.removeObjectForKey(QKAddWebsitePreferenceSuppressionKey);
    m_defaults.removeObjectForKey(QKAddWebsiteTypeSuppressionKey);
}

} // namespace rr

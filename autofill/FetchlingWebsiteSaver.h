#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace rr {

class UserDefaults;
class VeilDBManager;

// The save-website question's remembered answers, in the extension's own defaults.
inline const QString QKAddWebsitePreferenceKey = QStringLiteral("QKAddWebsitePreference");
inline const QString QKAddWebsitePreferenceSuppressionKey =
    QStringLiteral("QKAddWebsitePreferenceSuppression");
inline const QString QKAddWebsiteTypeKey = QStringLiteral("QKAddWebsiteTypeKey");
inline const QString QKAddWebsiteTypeSuppressionKey = QStringLiteral("QKAddWebsiteTypeSuppressionKey");

// What a request's address gives: the text an entry's web sites are searched for, and the
// value a new web-site field holds (scheme and host, without port, path or query).
struct FetchlingWebsiteTexts {
    QString matchText;
    QString siteText;
};

// Before a chosen entry's credential is delivered, offers to add the requesting site to the
// entry, so that the entry matches it exactly next time. The field is staged beside the vault
// for the application to merge at its next unlock, added to the entry in memory and offered by
// the credential identity store at once.
class FetchlingWebsiteSaver {
  public:
    // alreadyPresentedPrompt: whether a question was shown to the user.
    using Completion = std::function<void(bool alreadyPresentedPrompt)>;

    FetchlingWebsiteSaver(VeilDBManager& manager, UserDefaults& defaults);
    ~FetchlingWebsiteSaver();
    FetchlingWebsiteSaver(const FetchlingWebsiteSaver&) = delete;
    FetchlingWebsiteSaver& operator=(const FetchlingWebsiteSaver&) = delete;

    // The window the questions show on.
    void setWindow(QWidget* window) { m_window = window; }

    // Nothing for an address that names no web site to keep (no host, another scheme than
    // http or https).
    static std::optional<FetchlingWebsiteTexts> websiteTextsForURL(const QUrl& url);

    // Always ends in completion, once, also when nothing is added or asked.
    void askUserToAddWebsiteFieldToEntry(const DMEntryPtr& entry, const QUrl& receivedFullURL,
                                         Completion completion);
    bool isWebsiteAlreadyStagedToBeAddedForEntryId(const QString& entryKey, const QString& website);
    // Chooses the label (asking when the vault has several), adds the field, then completion.
    void addWebsite(const QString& website, const DMEntryPtr& entry, std::function<void()> completion);
    // Answers whether the field was staged.
    bool addWebsite(const QString& website, const DMTypePtr& type, const DMEntryPtr& entry);
    // The questions come back; the remembered answer and label stay for when they are suppressed again.
    void resetDialogSuppression();

  private:
    struct Label {
        QString key;
        QString name;
    };
    QList<Label> urlLabels();
    DMTypePtr makeWebsiteLabel();
    void chooseLabel(const QList<Label>& labels, const QString& website, const DMEntryPtr& entry,
                     std::function<void()> completion);

    VeilDBManager& m_manager;
    UserDefaults& m_defaults;
    QPointer<QWidget> m_window;
    // Answers of a sheet still open when the request goes away are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace rr

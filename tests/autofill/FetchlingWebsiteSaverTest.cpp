/*
 * Checks how the site of a request is offered for saving on a vault entry: cutting the address
 * down, asking the user, picking a label, staging the site and merging it into the vault. Most
 * flows run through ask(), while an AlertScript created beforehand answers the alerts in order and
 * records the ones shown. Remembered answers live in user defaults, which tests both set and read.
 * A saved site changes the entry object in memory and goes into the staging database; the vault's
 * own record gets it only with the merge.
 */
#include "autofill/FetchlingWebsiteSaver.h"

#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/CredentialIdentityStore.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

// Key of the URL label the vault starts with. Labels are compared by key because a second one may
// carry the same name.
const QString kBuiltInWebsiteLabel = QStringLiteral("5B4C7D1E-0003-4A6B-9C2D-52555255524C");

TEST(FetchlingWebsiteTextsTest, KeepsSchemeAndHostAndMatchesTheLastTwoOfThreeLabels)
{
    struct Case {
        const char* url;
        const char* match; // nullptr: nothing to save
        const char* site;
    };
    // The number of labels in the host decides the match text. With exactly three the first is
    // dropped, so login.example.com gives example.com; with two, or with four and more, the host
    // stays whole. An IPv4 address has four parts and is therefore kept. The site text is always
    // scheme and host, without port, path, query or fragment.
    const Case cases[] = {
        {"https://login.example.com/path/to?next=1#top", "example.com", "https://login.example.com"},
        {"https://shop.example.com:8443/cart", "example.com", "https://shop.example.com"},
        {"https://example.com/", "example.com", "https://example.com"},
        {"http://192.168.10.20/admin", "192.168.10.20", "http://192.168.10.20"},
        {"https://a.b.c.example.org", "a.b.c.example.org", "https://a.b.c.example.org"},
        // The match is crude on purpose: a two-label suffix counts as the site.
        {"https://www.bank.co.uk", "www.bank.co.uk", "https://www.bank.co.uk"},
        {"https://bank.co.uk", "co.uk", "https://bank.co.uk"},
        // Only web sites are kept: the address comes from the program asking.
        {"ftp://files.example.com", nullptr, nullptr},
        {"javascript:alert(1)", nullptr, nullptr},
        {"file:///etc/passwd", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Names the address in each failure message, since all cases share the same checks.
        SCOPED_TRACE(c.url);
        const auto texts = FetchlingWebsiteSaver::websiteTextsForURL(QUrl(QString::fromUtf8(c.url)));
        if (!c.match) {
            EXPECT_FALSE(texts.has_value());
            continue;
        }
        // Fatal, unlike the checks around it, because the texts are dereferenced next.
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(texts->matchText, QString::fromUtf8(c.match));
        EXPECT_EQ(texts->siteText, QString::fromUtf8(c.site));
    }
}

// A vault with one login entry, the extension's own defaults and an enabled identity store.
class FetchlingWebsiteSaverTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Enabled before any flow runs, because the first test expects the saved site to turn up
        // in this store as an identity.
        ASSERT_TRUE(CredentialIdentityStore().setEnabled(true));
        // The entry starts without a URL field, so each address found on it later was put there by
        // the test or the saver. The username comes back in the identity.
        entry = vault.addEntry(QStringLiteral("Mail"), nullptr,
                               {{QStringLiteral("Username"), QStringLiteral("jane")},
                                {QStringLiteral("Password"), QStringLiteral("hunter2")}});
    }
    // Lets the store finish while the vault still exists; the fixture's members are destroyed only
    // after TearDown.
    void TearDown() override { waitForStore(); }

    // The entry as the extension reads it for a request: a fresh record.
    DMEntryPtr requestedEntry() const { return DMEntry::entryWithKey(entry->key()); }

    // Runs the flow to its end; answers whether it said a question was shown, or nothing when it
    // never completed.
    std::optional<bool> ask(const DMEntryPtr& target, const QString& url,
                            const std::function<void()>& whileAsking = {})
    {
        // Three outcomes are kept apart: true for a question shown, false for a flow that ended
        // without one, and empty when the completion did not come within two seconds.
        std::optional<bool> presented;
        saver.askUserToAddWebsiteFieldToEntry(target, QUrl(url), [&](bool shown) { presented = shown; });
        // Runs after the flow has started and before its end is waited for. An open sheet can be
        // changed in this gap, which is how the label test switches the pop-up to another row.
        if (whileAsking)
            whileAsking();
        rr::test::waitUntil([&] { return presented.has_value(); }, 2000);
        return presented;
    }

    // The store works in the background, so identities may only be compared after this has
    // returned.
    static void waitForStore()
    {
        QVAutoFillStore::setupSharedStoreWithCompletion(
            [](QVAutoFillStore* store) { store->waitUntilIdle(); });
    }

    // Part of the stored address is enough: the tests look for the bare "example.com" as well as
    // for the full site text.
    bool staged(const QString& text)
    {
        return DMStagedAutoFillDatabase::containsValue(vault.manager, entry->key(), text);
    }

    // Lists only fields in URL mode, as "label key=address", so a right address under a wrong
    // label fails the comparison too.
    static QStringList urlValues(const DMEntryPtr& of)
    {
        QStringList values;
        for (const DMFieldPtr& field : of->fields()) {
            if (field->isURL())
                values << field->type_id() + QLatin1Char('=') + field->value();
        }
        return values;
    }

    // The order of these members matters: the defaults file lies in the vault's home and the saver
    // is built from both, so the vault has to be made first and destroyed last.
    TestVault vault;
    UserDefaults defaults{vault.home.path() + QStringLiteral("/Fetchling.conf")};
    FetchlingWebsiteSaver saver{vault.manager, defaults};
    DMEntryPtr entry;
};

TEST_F(FetchlingWebsiteSaverTest, YesStagesTheSiteOffersItAtOnceAndTheMergeAddsIt)
{
    AlertScript script{ModalResponse::FirstButton};
    const DMEntryPtr target = requestedEntry();

    // The path and the query are dropped on the way, so only scheme and host are expected below.
    EXPECT_EQ(ask(target, QStringLiteral("https://login.example.com/sign-in?next=%2F")), true);

    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("Save for Next Time?"));
    EXPECT_EQ(script.shown()[0].buttonTitles, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(script.shown()[0].showsSuppressionButton);
    // Yes is stored, but without the suppression flag, so the next site is asked about again.
    EXPECT_TRUE(defaults.boolForKey(QKAddWebsitePreferenceKey));
    EXPECT_FALSE(defaults.boolForKey(QKAddWebsitePreferenceSuppressionKey));
    // In memory and staged, but not yet in the vault's entry.
    const QString site = kBuiltInWebsiteLabel + QStringLiteral("=https://login.example.com");
    // The saver changed the very object it was given, so the request in progress sees the site at
    // once.
    EXPECT_EQ(urlValues(target), QStringList{site});
    EXPECT_TRUE(staged(QStringLiteral("example.com")));
    EXPECT_TRUE(urlValues(requestedEntry()).isEmpty());
    waitForStore();
    EXPECT_TRUE(CredentialIdentityStore().credentialIdentities().contains(
        CredentialIdentity{QStringLiteral("https://login.example.com"), CredentialIdentity::ServiceType::URL,
                           QStringLiteral("jane"), entry->key()}));

    // What the application does at its next unlock.
    EXPECT_EQ(DMStagedAutoFillDatabase::merge(vault.manager).size(), 1);
    // Read again by key, so the site found below comes from the vault and not from the object
    // changed earlier.
    DMEntryPtr merged = requestedEntry();
    merged->loadAssociations();
    EXPECT_EQ(urlValues(merged), QStringList{site});
}

TEST_F(FetchlingWebsiteSaverTest, NoQuestionWhenTheEntryOrTheStagingHasTheSiteAlready)
{
    AlertScript script{ModalResponse::FirstButton};
    // Another first label of the same site on the entry.
    entry->addFieldObject(DMField::create(DMType::typeWithKey(kBuiltInWebsiteLabel),
                                          QStringLiteral("https://mail.example.com")));
    // Saved because requestedEntry() reads a fresh record, which would not see a field that is
    // only in memory.
    entry->save();
    // The host mail.example.com on the entry and login.example.com in the request share the match
    // text example.com, so the site counts as present although the addresses differ.
    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://login.example.com/")), false);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_FALSE(staged(QStringLiteral("example")));

    // Staged by an earlier request, not merged yet.
    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://www.other.org/")), true);
    // Both hosts give other.org as match text. The entry itself still lacks it, so the staging
    // database alone prevents the second question.
    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://login.other.org/")), false);
    EXPECT_EQ(script.shown().size(), 1);

    // Nothing to keep: no question either.
    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("ftp://files.example.net/")), false);
    EXPECT_EQ(script.shown().size(), 1);
}

TEST_F(FetchlingWebsiteSaverTest, RememberedNoSkipsSilentlyUntilTheDialogsAreReset)
{
    AlertScript script;
    // Both answers are No with the suppression box ticked. The second is used only after the
    // reset.
    script.answerSuppressing(ModalResponse::SecondButton);
    script.answerSuppressing(ModalResponse::SecondButton);

    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://a.example.com/")), true);
    EXPECT_TRUE(defaults.boolForKey(QKAddWebsitePreferenceSuppressionKey));
    EXPECT_FALSE(defaults.boolForKey(QKAddWebsitePreferenceKey));
    // Asked twice, to show that the remembered No is not used up by the first silent skip.
    for (int request = 0; request < 2; ++request)
        EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://a.example.com/")), false);
    EXPECT_EQ(script.shown().size(), 1);
    // A No leaves no trace: not even the staging file is created.
    EXPECT_FALSE(QFileInfo::exists(DMStagedAutoFillDatabase::path(vault.manager)));

    saver.resetDialogSuppression();
    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://a.example.com/")), true);
    EXPECT_EQ(script.shown().size(), 2);
    // The answer stays remembered beside the cleared suppression.
    EXPECT_TRUE(defaults.objectForKey(QKAddWebsitePreferenceKey).isValid());
}

TEST_F(FetchlingWebsiteSaverTest, RememberedYesAddsWithoutAsking)
{
    // Only the two flags together skip the question and add the site: the first says not to ask,
    // the second holds the answer Yes.
    defaults.setBool(true, QKAddWebsitePreferenceSuppressionKey);
    defaults.setBool(true, QKAddWebsitePreferenceKey);
    AlertScript script;
    // The result tells whether the question was shown, not whether the site was saved, so it is
    // false here although the site gets staged.
    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://b.example.com/")), false);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_TRUE(staged(QStringLiteral("https://b.example.com")));
}

TEST_F(FetchlingWebsiteSaverTest, WithoutAWebSiteLabelANewOneIsMadeAndAPlainNamesakeStays)
{
    // Switching the built-in label to plain text leaves the vault without a URL label, which
    // forces the saver to make one.
    DMTypePtr builtIn = DMType::typeWithKey(kBuiltInWebsiteLabel);
    builtIn->setMode(DMModePlainText);
    builtIn->save();
    AlertScript script{ModalResponse::FirstButton};

    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://c.example.com/")), true);

    EXPECT_EQ(DMType::typeWithKey(kBuiltInWebsiteLabel)->mode(), DMModePlainText);
    // The built-in label is no longer in URL mode, so the one row found must be the new label. Its
    // id is needed for the merged value below.
    const SQLRows labels =
        vault.manager.rowsFor(QStringLiteral("SELECT id, name FROM types WHERE mode = 'url';"));
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].value(1).toString(), QStringLiteral("Website"));
    EXPECT_EQ(script.shown().size(), 1); // the save question only
    DMStagedAutoFillDatabase::merge(vault.manager);
    DMEntryPtr merged = requestedEntry();
    merged->loadAssociations();
    EXPECT_EQ(urlValues(merged),
              QStringList{labels[0].value(0).toString() + QStringLiteral("=https://c.example.com")});
}

TEST_F(FetchlingWebsiteSaverTest, SeveralLabelsAreOfferedAndTheChosenRowIsUsedByKey)
{
    // A namesake of the built-in label: only the key tells them apart.
    DMTypePtr second = DMType::create(QStringLiteral("Website"), DMModeURLMode);
    second->save();
    // With the save question already answered, the label sheet is the only alert that can appear.
    defaults.setBool(true, QKAddWebsitePreferenceSuppressionKey);
    defaults.setBool(true, QKAddWebsitePreferenceKey);
    AlertScript script;
    // Chooses the label with the suppression box ticked, so the choice is also remembered for the
    // next site.
    script.answerSuppressing(ModalResponse::FirstButton);

    const DMEntryPtr target = requestedEntry();
    QString offeredSecond;
    // Although the label sheet is shown, the result is false: only the save question counts.
    EXPECT_EQ(ask(target, QStringLiteral("https://d.example.com/"),
                  [&] {
                      // The saver gives no access to its sheet, so the pop-up is looked up by
                      // object name among all widgets of the application.
                      for (QWidget* widget : QApplication::allWidgets()) {
                          if (auto* popUp = qobject_cast<QComboBox*>(widget);
                              popUp && popUp->objectName() == QLatin1String("labelPopUp")) {
                              ASSERT_EQ(popUp->count(), 2);
                              EXPECT_EQ(popUp->size(), QSize(200, 28));
                              // The row a look-up by name would not find.
                              const QString byName = DMType::typeWithName(QStringLiteral("Website"))->key();
                              // Takes the other of the two rows: 1 if row 0 holds the key found by
                              // name, otherwise 0. A saver that looked labels up by name would
                              // then store the wrong key.
                              popUp->setCurrentIndex(popUp->itemData(0).toString() == byName ? 1 : 0);
                              offeredSecond = popUp->currentData().toString();
                          }
                      }
                  }),
              false);

    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("Choose the label for this URL in Rurureru"));
    EXPECT_EQ(script.shown()[0].buttonTitles,
              (QStringList{QStringLiteral("Choose Label"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(script.shown()[0].hasAccessoryView);
    // Empty would mean that the pop-up was not found and no row was chosen, so the checks below
    // would prove nothing.
    ASSERT_FALSE(offeredSecond.isEmpty());
    EXPECT_EQ(urlValues(target), QStringList{offeredSecond + QStringLiteral("=https://d.example.com")});
    EXPECT_EQ(defaults.stringForKey(QKAddWebsiteTypeKey), offeredSecond);

    // Remembered: the next site of another entry takes that label without asking.
    DMEntryPtr other = vault.addEntry(QStringLiteral("Shop"), nullptr,
                                      {{QStringLiteral("Username"), QStringLiteral("jane")}});
    std::optional<bool> presented;
    // Called directly instead of through ask(): with no alert to wait for, the completion has to
    // run before the call returns.
    saver.askUserToAddWebsiteFieldToEntry(other, QUrl(QStringLiteral("https://shop.example.net/")),
                                          [&](bool shown) { presented = shown; });
    EXPECT_EQ(presented, false);
    EXPECT_EQ(urlValues(other), QStringList{offeredSecond + QStringLiteral("=https://shop.example.net")});
    EXPECT_EQ(script.shown().size(), 1);

    // A remembered label deleted since: asked again.
    second->destroy();
    std::optional<bool> again;
    saver.askUserToAddWebsiteFieldToEntry(other, QUrl(QStringLiteral("https://mail.example.org/")),
                                          [&](bool shown) { again = shown; });
    EXPECT_TRUE(again.has_value()); // one label left: used without a sheet
    EXPECT_EQ(script.shown().size(), 1);
}

TEST_F(FetchlingWebsiteSaverTest, CancelledLabelSheetAddsNothingAndAsksAgainNextTime)
{
    // A second URL label, since the sheet appears only when there is more than one to choose from.
    DMType::create(QStringLiteral("Login page"), DMModeURLMode)->save();
    // A label is remembered, but without its suppression flag, so the sheet still asks. Cancelling
    // must then clear this value, which is checked below.
    defaults.setObject(kBuiltInWebsiteLabel, QKAddWebsiteTypeKey);
    AlertScript script{ModalResponse::FirstButton};
    // Together with the constructor's answer this makes two rounds of Yes to saving, then Cancel
    // on the label sheet. That is why four alerts are expected at the end.
    script.answerSuppressing(ModalResponse::SecondButton);
    script.answerSuppressing(ModalResponse::FirstButton);
    script.answerSuppressing(ModalResponse::SecondButton);

    const DMEntryPtr target = requestedEntry();
    EXPECT_EQ(ask(target, QStringLiteral("https://e.example.com/")), true);
    EXPECT_TRUE(urlValues(target).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(DMStagedAutoFillDatabase::path(vault.manager)));
    // The ticked box is stored even with Cancel, but no label is. The flag alone does not silence
    // the sheet, as the next request shows.
    EXPECT_TRUE(defaults.boolForKey(QKAddWebsiteTypeSuppressionKey));
    EXPECT_TRUE(defaults.objectForKey(QKAddWebsiteTypeKey).isNull());

    EXPECT_EQ(ask(requestedEntry(), QStringLiteral("https://e.example.com/")), true);
    ASSERT_EQ(script.shown().size(), 4);
    EXPECT_EQ(script.shown()[3].messageText, QStringLiteral("Choose the label for this URL in Rurureru"));
}

} // namespace

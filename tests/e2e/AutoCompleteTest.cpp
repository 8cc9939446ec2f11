// Suggestions while typing a value, as a user meets them: part of a value the vault holds,
// typed into an entry's field, brings up a list under the field, and Return or Tab takes it.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");

class AutoComplete : public UserSession {};

TEST_F(AutoComplete, PartOfAKnownValueShowsASuggestionThatReturnTakes)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // The sample entry in edit mode; Tab from the name selects its first value, the e-mail.
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntilSettled(window));
    const QRect row = areaOfColour(window, kSelectedRowColour, detailPane(window));
    ASSERT_FALSE(row.isEmpty()) << "no field row is selected";

    // Typing over the selected value; the list's chosen row shows below the field's row.
    const auto listShown = [&] {
        return areaOfColour(window, kSelectedRowColour, detailPane(window)).bottom() > row.bottom() + 10;
    };
    type(QStringLiteral("me@ex"));
    ASSERT_TRUE(waitUntil(listShown)) << "no suggestion list under the field";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("suggestion-list"));

    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return !listShown(); })) << "the list stayed after Return";
    screenshot(QStringLiteral("suggestion-taken"));

    // Once more, and Tab takes it on the way to the next field.
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("me@e"));
    ASSERT_TRUE(waitUntil(listShown)) << "no suggestion list the second time";
    // The next row's selection is below the field too: what Tab kept is read from the vault.
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("suggestion-taken-by-tab"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    const QStringList values = vault.fieldValues(kSampleEntry);
    EXPECT_TRUE(values.contains(kSampleEmail)) << values.join(QLatin1Char('|')).toStdString();
    for (const char* typed : {"me@ex", "me@e"})
        EXPECT_FALSE(values.contains(QString::fromLatin1(typed)))
            << "only the typed part was kept: " << typed;
}

} // namespace
} // namespace rr::e2e

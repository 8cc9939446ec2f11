/*
 * Fills a small vault with known Username, Password and PIN values and asks a real loader which
 * completions it offers for a typed text. The fixture's constructor stores the entries before each
 * test, and its helper turns the loader's callback into a plain list to compare. One test fixes
 * matching and order; the other shows that labels holding secrets offer nothing.
 */
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"

#include "frameworks/RAViroDezad/DMType.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <gtest/gtest.h>

using namespace rr;

namespace {
class SuggestionLoaderTest : public ::testing::Test {
  protected:
    SuggestionLoaderTest()
    {
        const DMCategoryPtr category = DMCategory::create(QStringLiteral("Personal"));
        category->save();
        vault.addEntry(QStringLiteral("Mail"), category,
                       {{QStringLiteral("Username"), QStringLiteral("alice")},
                        {QStringLiteral("Password"), QStringLiteral("alice-password")}});
        vault.addEntry(QStringLiteral("Shop"), category,
                       {{QStringLiteral("Username"), QStringLiteral("alice")}});
        // One entry may hold the same label twice, and both values are candidates. The percent
        // sign in one of them tells literal matching from pattern matching.
        vault.addEntry(QStringLiteral("Bank"), category,
                       {{QStringLiteral("Username"), QStringLiteral("alicia")},
                        {QStringLiteral("Username"), QStringLiteral("al%ce")},
                        {QStringLiteral("PIN"), QStringLiteral("al1234")}});
        vault.addEntry(QStringLiteral("Forum"), category,
                       {{QStringLiteral("Username"), QStringLiteral("bob")}});
    }

    // Asks the loader once and waits for its callback. The optional stays empty until the callback
    // runs, so an answer without matches differs from no answer at all, which fails the
    // expectation and then yields an empty list.
    QStringList suggestions(int type, const QString& label, const QString& text)
    {
        std::optional<QList<QVCompletionResult>> results;
        loader.loadDataForCompleteType(type, DMType::typeWithName(label), text,
                                       [&](const QList<QVCompletionResult>& list) { results = list; });
        EXPECT_TRUE(test::waitUntil([&] { return results.has_value(); }));
        QStringList values;
        for (const QVCompletionResult& result : results.value_or(QList<QVCompletionResult>()))
            values.append(result.value());
        return values;
    }

    test::TestVault vault;
    // Declared after the vault because it is built from the vault's manager; reverse destruction
    // then ends it first.
    QVAutoCompleteSuggestionLoader loader{vault.manager, nullptr};
};
} // namespace

TEST_F(SuggestionLoaderTest, OffersValuesOfTheSameLabelMostUsedFirst)
{
    // alice occurs in Mail and Shop and the other two once each, so alice leads. The capital AL
    // still finds lower-case values.
    EXPECT_EQ(suggestions(QVAutoCompleteSuggestionLoader::Standard, QStringLiteral("Username"),
                          QStringLiteral("AL")),
              (QStringList{QStringLiteral("alice"), QStringLiteral("al%ce"), QStringLiteral("alicia")}));
    EXPECT_EQ(suggestions(QVAutoCompleteSuggestionLoader::Standard, QStringLiteral("Username"),
                          QStringLiteral("al%")),
              QStringList{QStringLiteral("al%ce")})
        << "typed wildcards match only themselves";
    EXPECT_EQ(suggestions(QVAutoCompleteSuggestionLoader::Standard, QStringLiteral("Username"),
                          QStringLiteral("alice")),
              QStringList{})
        << "the value typed already is no suggestion";
    EXPECT_TRUE(suggestions(QVAutoCompleteSuggestionLoader::Standard, QStringLiteral("Username"), QString())
                    .isEmpty());
}

TEST_F(SuggestionLoaderTest, SecretLabelsNeverLendTheirValues)
{
    // alice-password and al1234 both begin with the typed al, so the empty answers for Password
    // and PIN come from the label, not from a lack of matches.
    for (const char* label : {"Password", "PIN", "2-Step Code", "Note"})
        EXPECT_TRUE(suggestions(QVAutoCompleteSuggestionLoader::Standard, QString::fromLatin1(label),
                                QStringLiteral("al"))
                        .isEmpty())
            << label;

    // A label switched to masked stops offering its values at once.
    const DMTypePtr username = DMType::typeWithName(QStringLiteral("Username"));
    username->setIs_masked(true);
    username->save();
    EXPECT_TRUE(suggestions(QVAutoCompleteSuggestionLoader::Standard, QStringLiteral("Username"),
                            QStringLiteral("al"))
                    .isEmpty());
}

// Strict decoding of the export models: kinds, presence, null as absent, and errors that name
// the failing path.
#include "importexport/json/DashlaneExport.h"
#include "importexport/json/OnePuxExport.h"
#include "importexport/json/PasswordBossExport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rr {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// An export.data document with one item whose members are replaced by the given JSON text.
std::string dataWithItem(const std::string& itemMembers,
                         const std::string& overview = R"("subtitle": "", "title": "T")",
                         const std::string& details = "{}")
{
    // The overview argument is spliced in between braces, so it must be bare members, while
    // details is inserted as a complete JSON value and can therefore be "null" or an object. A
    // comma goes before itemMembers only when there are some, because a trailing comma would make
    // the JSON itself invalid.
    return R"({"accounts": [{"attrs": {}, "vaults": [{"attrs": {}, "items": [{"uuid": "u", "createdAt": 1,
        "updatedAt": 2, "state": "active", "categoryUuid": "001", "overview": {)" +
           overview + R"(}, "details": )" + details + (itemMembers.empty() ? "" : ", " + itemMembers) +
           "}]}]}]}";
}

// Puts the value into the one field of the one section of dataWithItem's document. The three flags
// are a separate argument so that a case can leave one out or add a member after them; whoever
// overrides extra must supply the flags it still wants.
std::string dataWithField(const std::string& value, const std::string& extra = R"("guarded": false,
    "multiline": false, "dontGenerate": false)")
{
    // The overview is repeated here because details can be passed only after it.
    return dataWithItem({}, R"("subtitle": "", "title": "T")",
                        R"({"sections": [{"title": "S", "fields": [{"title": "F", "id": "f", "value": )" +
                            value + ", " + extra + "}]}]}");
}

// Returns a reference into data, so the decoded document must outlive it. It expects a document
// built by dataWithField: sections is optional and is dereferenced without a check.
const OnePuxSectionFieldValue& onlyValue(const OnePuxExportData& data)
{
    return data.accounts[0].vaults[0].items[0].details.sections->at(0).fields[0].value;
}

TEST(OnePuxModel, AttributesAndDerivedValues)
{
    json::LoadError error;
    // An additional title in the JSON does not make the decoding fail, and the decoded title stays
    // empty.
    auto attributes = OnePuxExportAttributes::loadWithData(R"({"version": 3, "title": "ignored"})", &error);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->version, 3);
    EXPECT_FALSE(attributes->title);
    // Without a timestamp the derived value is -1. The next check shows that a timestamp of 0
    // stays 0, so the two cases can be told apart. It also shows that 3.0 passes as an integer,
    // since it has no fraction.
    EXPECT_EQ(attributes->createdAtValue(), -1);
    EXPECT_EQ(
        OnePuxExportAttributes::loadWithData(R"({"version": 3.0, "timestamp": 0})", &error)->createdAtValue(),
        0);

    // Strict means that no conversion takes place: the text "3" is not taken for the number 3.
    EXPECT_FALSE(OnePuxExportAttributes::loadWithData(R"({"version": "3"})", &error));
    EXPECT_EQ(error.message, "version: expected an integer, found string");
    EXPECT_FALSE(OnePuxExportAttributes::loadWithData(R"({"description": "x"})", &error));
    EXPECT_EQ(error.message, "version: required member is missing");
    // A file that cannot be read is told apart by the error's kind, not by its message.
    EXPECT_FALSE(OnePuxExportAttributes::loadWithFileURL("/nonexistent/export.attributes", &error));
    EXPECT_EQ(error.kind, json::LoadError::Kind::Unreadable);

    // The empty string leaves favIndex out altogether. Missing, null, zero and negative values
    // load without an error and mean "not a favorite"; of these cases only 1 marks one.
    for (const auto& [favIndex, favorite] :
         std::vector<std::pair<std::string, bool>>{{"", false},
                                                   {R"("favIndex": 0)", false},
                                                   {R"("favIndex": -1)", false},
                                                   {R"("favIndex": null)", false},
                                                   {R"("favIndex": 1)", true}}) {
        auto data = OnePuxExportData::loadWithData(dataWithItem(favIndex), &error);
        ASSERT_TRUE(data) << favIndex << ": " << error.message;
        EXPECT_EQ(data->accounts[0].vaults[0].items[0].isFavorite(), favorite) << favIndex;
    }
}

TEST(OnePuxModel, OneMalformedPartFailsTheWholeDocumentNamingItsPath)
{
    // Holds the two members that the cases below keep, so that a case can append the member it is
    // about and any failure comes from that one.
    const std::string overview = R"("subtitle": "", "title": "T")";
    // The error is matched as a substring, so a case may give just the tail of a path. An empty
    // error means that the document must load.
    struct Case {
        std::string document;
        const char* error; // empty: loads
    };
    // Null counts as absent, which is harmless for an optional member but fails a required one
    // such as details. Whole numbers have to fit 64 signed bits: 9223372036854775808 is one more
    // than the largest. A section without fields fails, while an empty fields array loads. The
    // email case uses the key emailAddress, which does not count as email_address, so the latter
    // is reported missing.
    const Case cases[] = {
        {R"({"accounts": []})", ""},
        {dataWithItem(
             {}, overview + R"(, "pbe": 42, "ps": 7, "pgrng": true, "unknown": [1], "urls": [{"url": "u"}])"),
         ""},
        {dataWithItem({}, overview, "null"),
         "accounts[0].vaults[0].items[0].details: required member is null"},
        {dataWithItem({}, overview + R"(, "ps": 42.5)"), "items[0].overview.ps: expected an integer"},
        {dataWithItem({}, overview + R"(, "ps": 9223372036854775808)"),
         "items[0].overview.ps: integer out of range"},
        {dataWithItem({}, overview + R"(, "pgrng": 1)"), "items[0].overview.pgrng: expected true or false"},
        {dataWithItem({}, overview + R"(, "urls": [{"label": "x"}])"),
         "overview.urls[0].url: required member is missing"},
        {dataWithItem({}, overview + R"(, "tags": ["a", null])"), "overview.tags[1]: must not be null"},
        {dataWithItem({}, overview, R"({"loginFields": [{"value": "v"}]})"),
         "details.loginFields[0].fieldType: required member is missing"},
        {dataWithItem({}, overview, R"({"sections": [{"title": "S"}]})"),
         "details.sections[0].fields: required"},
        {dataWithItem({}, overview, R"({"sections": [{"title": "S", "fields": []}]})"), ""},
        {dataWithItem({}, overview, R"({"documentAttributes": {"fileName": "f"}})"),
         "documentAttributes.documentId"},
        {dataWithField(R"({"address": {"street": "", "city": "", "state": "", "country": ""}})"),
         "address.zip: required"},
        {dataWithField(R"({"email": {"emailAddress": "a"}})"),
         "value.email.email_address: required member is missing"},
        {dataWithField(R"({"sshKey": {"privateKey": "p"}})"), "value.sshKey.metadata: required"},
        {dataWithField(R"({"date": 1.5})"), "value.date: expected an integer"},
        {dataWithField("{}", R"("multiline": false, "dontGenerate": false)"), "fields[0].guarded: required"},
        {dataWithField(
             "{}", R"("guarded": false, "multiline": false, "dontGenerate": false, "inputTraits": {"k": 1})"),
         "fields[0].inputTraits.k: expected a string"},
        {"[]", "top level: expected an object"},
    };
    // The error is created anew for each document, so a message left by an earlier case cannot
    // satisfy a later one.
    for (const Case& c : cases) {
        json::LoadError error;
        const bool loaded = OnePuxExportData::loadWithData(c.document, &error).has_value();
        // Compares the outcome with whether the expected text is empty, so a document that loads
        // when it should fail is caught here, before any message is compared.
        EXPECT_EQ(loaded, *c.error == '\0') << c.document << "\n" << error.message;
        if (!loaded) {
            EXPECT_THAT(error.message, HasSubstr(c.error));
        }
    }
    // Codes are not checked while decoding; 114 has no text member.
    json::LoadError error;
    EXPECT_TRUE(OnePuxExportData::loadWithData(dataWithItem({}), &error));
    // Two separate lookups are checked. The one by text matches exactly, so "001" is found and "1"
    // is not. The one by integer knows 114 although the text lookup does not, and gives nothing
    // for 101.
    EXPECT_FALSE(onePuxItemCategoryFromCode("114"));
    EXPECT_EQ(onePuxItemCategoryFromCode("001"), OnePuxItemCategory::loginItems);
    EXPECT_FALSE(onePuxItemCategoryFromCode("1"));
    EXPECT_TRUE(onePuxItemCategoryTypeFromInteger(114));
    EXPECT_FALSE(onePuxItemCategoryTypeFromInteger(101));
}

// A field value may carry several kinds at once, and valueType() has to choose one of them
// independently of their order in the JSON.
TEST(OnePuxModel, ValueKindIsTheFirstPresentInNumberOrder)
{
    using Type = OnePuxSectionValueType;
    // Presence decides, not content: an empty string and a date of 0 count, while null and unknown
    // members do not. With "creditCardNumber" written before "date" the result is still date,
    // because date comes earlier in the number order. With string and totp together, string wins.
    const std::pair<const char*, Type> cases[] = {
        {R"({"string": "s", "totp": "t"})", Type::string},
        {"{}", Type::none},
        {R"({"unknown": "x"})", Type::none},
        {R"({"string": null})", Type::none},
        {R"({"string": ""})", Type::string},
        {R"({"date": 0})", Type::date},
        {R"({"creditCardNumber": "4111", "date": 5})", Type::date},
        {R"({"monthYear": 202401, "creditCardType": "visa"})", Type::monthYear},
        {R"({"sshKey": {"privateKey": "p", "metadata": {"privateKey": "a", "publicKey": "b", "fingerprint": "c",
            "keyType": "d"}}})",
         Type::sshKey},
        {R"({"email": {"email_address": "a"}})", Type::email},
    };
    for (const auto& [value, type] : cases) {
        json::LoadError error;
        auto data = OnePuxExportData::loadWithData(dataWithField(value), &error);
        ASSERT_TRUE(data) << value << ": " << error.message;
        EXPECT_EQ(onlyValue(*data).valueType(), type) << value;
    }
    // A kind that is absent reads as -1, so a real date of 0 stays distinguishable from a missing
    // one.
    json::LoadError error;
    auto data = OnePuxExportData::loadWithData(dataWithField(R"({"date": 0})"), &error);
    EXPECT_EQ(onlyValue(*data).dateValue(), 0);
    EXPECT_EQ(onlyValue(*data).monthYearValue(), -1);
    // The integer 13 is accepted and maps to none, which is a result. 15 and -1 give no result at
    // all, so callers must tell an empty optional from Type::none.
    EXPECT_EQ(onePuxSectionValueTypeFromInteger(13), Type::none);
    EXPECT_FALSE(onePuxSectionValueTypeFromInteger(15));
    EXPECT_FALSE(onePuxSectionValueTypeFromInteger(-1));
}

TEST(DashlaneModel, SectionsAreAbsentWhenMissingOrNullAndValuesStayText)
{
    json::LoadError error;
    // An empty array gives a section that is present with no entries, and null gives an absent
    // one. Keys are matched by case: the lowercase "address" holds a number and would fail the
    // load if it were taken for the section.
    auto empty =
        DashlaneExport::loadExportFromData(R"({"ADDRESS": [], "EMAIL": null, "address": 5})", &error);
    ASSERT_TRUE(empty) << error.message;
    EXPECT_TRUE(empty->addresses && empty->addresses->empty());
    EXPECT_FALSE(empty->personalEmails);
    // For an optional text such as note, the empty string is kept and null becomes absent. Company
    // entries have no fixed members: their pairs are kept as text in document order, so "b" stays
    // ahead of "a".
    auto login = DashlaneExport::loadExportFromData(
        R"({"AUTHENTIFIANT": [{"domain": "", "email": "", "login": "", "note": "", "password": "", "title": ""},
                              {"domain": "", "email": "", "login": "", "note": null, "password": "", "title": ""}],
            "COMPANY": [{"b": "2", "a": ""}]})",
        &error);
    ASSERT_TRUE(login) << error.message;
    EXPECT_EQ((*login->logins)[0].note, std::string());
    EXPECT_FALSE((*login->logins)[1].note);
    EXPECT_THAT((*login->companies)[0], ElementsAre(Pair("b", "2"), Pair("a", "")));

    // A section must be an array and its entries objects. A null is refused inside a company
    // entry, where values have to be text, although it is accepted for note above. Optional
    // members are still checked for kind when present, as secondaryLogin shows.
    for (const char* broken : {R"({"ADDRESS": {}})", R"({"EMAIL": ["a"]})", R"({"COMPANY": [{"a": null}]})",
                               R"({"PHONE": [{"name1": "", "name2": "", "number": "", "type": ""}]})",
                               R"({"AUTHENTIFIANT": [{"domain": "", "email": "", "login": "", "password": "",
                                   "title": "", "secondaryLogin": 3}]})"})
        EXPECT_FALSE(DashlaneExport::loadExportFromData(broken, &error)) << broken;
}

TEST(PasswordBossModel, IdentifiersGatherStringsFirstThenArrayEntries)
{
    json::LoadError error;
    // The direct string "k" wins over the "k" inside the array although the array is written
    // first. Among the array's entries the first "j" wins, so "second" is dropped. The null "n"
    // yields no key.
    auto data = PasswordBossExport::loadExportFromData(
        R"({"folders": [{"id": "a", "name": "A"}],
            "items": [{"identifiers": {"arr": [{"k": "from array", "j": "first"}, {"j": "second"}], "k": "direct",
                                       "n": null}},
                      {"identifiers": {}}, {"identifiers": null}]})",
        &error);
    ASSERT_TRUE(data) << error.message;
    EXPECT_FALSE((*data->folders)[0].parent);
    const PasswordBossIdentifier& identifiers = *(*data->items)[0].identifiers;
    // The keys come out as j, k even though k is gathered before j.
    EXPECT_THAT(identifiers.allKeys(), ElementsAre("j", "k"));
    EXPECT_EQ(*identifiers.objectForKey("k"), "direct");
    EXPECT_EQ(*identifiers.objectForKey("j"), "first");
    // An empty object gives identifiers without keys, while null gives no identifiers at all.
    EXPECT_TRUE((*data->items)[1].identifiers->allKeys().empty());
    EXPECT_FALSE((*data->items)[2].identifiers);

    // Numbers are refused wherever text is expected, including inside an identifiers array. A
    // folder needs its name, and folders must be an array.
    for (const char* broken :
         {R"({"items": [{"identifiers": {"x": 1}}]})", R"({"items": [{"identifiers": {"x": [{"y": 2}]}}]})",
          R"({"items": [{"tags": [1]}]})", R"({"items": [{"subtitle": 1}]})", R"({"folders": [{"id": "a"}]})",
          R"({"folders": {}})"})
        EXPECT_FALSE(PasswordBossExport::loadExportFromData(broken, &error)) << broken;
}

} // namespace
} // namespace rr

/*
 * Builds the tree of accounts, vaults and items from a parsed document, and maps category codes to
 * enum values and back. Each decode reads the members of its own object and hands nested objects
 * and lists to the decode of their types, down to the section fields. The first required member
 * that is missing or null, or value of the wrong kind, throws a DecodeError through all levels up
 * to json::decodeDocument, so one bad item means no tree. Two types serve as document roots, the
 * export data and the export attributes, each with a loader for a path and one for bytes.
 */
#include "importexport/json/OnePuxExport.h"

#include <array>

namespace rr {

namespace {
using Category = OnePuxItemCategory;
// Both lookups scan this table and stop at the first match, so a category or code entered twice
// would hide its later entry. The size must equal the number of entries: a larger one would leave
// value-initialised pairs at the end, loginItems with an empty text, and an empty code would then
// be taken for a login.
constexpr std::array<std::pair<Category, std::string_view>, 20> kCategoryCodes{{
    {Category::loginItems, "001"},       {Category::creditCards, "002"},
    {Category::secureNotes, "003"},      {Category::identities, "004"},
    {Category::passwords, "005"},        {Category::documents, "006"},
    {Category::apiCredentials, "112"},   {Category::cryptoWallet, "115"},
    {Category::databases, "102"},        {Category::driverLicenses, "103"},
    {Category::emailAccounts, "111"},    {Category::medicalRecords, "113"},
    {Category::memberships, "105"},      {Category::outdoorLicenses, "104"},
    {Category::passports, "106"},        {Category::rewardPrograms, "107"},
    {Category::servers, "110"},          {Category::socialSecurityNumbers, "108"},
    {Category::softwareLicenses, "100"}, {Category::wirelessRouters, "109"},
}};
} // namespace

std::optional<OnePuxItemCategory> onePuxItemCategoryFromCode(std::string_view code)
{
    // The whole text has to match: "001" gives loginItems, while "1" and "114" run through the
    // table and give nothing.
    for (const auto& [category, text] : kCategoryCodes)
        if (text == code)
            return category;
    return std::nullopt;
}

std::string_view codeOfOnePuxItemCategory(OnePuxItemCategory category)
{
    for (const auto& [member, text] : kCategoryCodes)
        if (member == category)
            return text;
    // Every member of the enum has an entry, so only a value cast from outside the enum gets here.
    // The other results view string literals and stay valid for the whole run.
    return {};
}

std::optional<OnePuxItemCategoryType> onePuxItemCategoryTypeFromInteger(int64_t value)
{
    // Lets through 21 values: 1 to 6, 100 and 102 to 115, which are the 20 codes of the table read
    // as numbers plus 114. So 7, 99 and 101 are refused.
    if ((value >= 1 && value <= 6) || value == 100 || (value >= 102 && value <= 115))
        return OnePuxItemCategoryType(value);
    return std::nullopt;
}

OnePuxExportAttributes OnePuxExportAttributes::decode(const json::Object& object)
{
    OnePuxExportAttributes attributes;
    attributes.version = object.requiredInteger("version");
    // The file's keys differ from the member names here: title comes from "description" and
    // createdAt from "timestamp". A decoding error names the key of the file.
    attributes.title = object.optionalText("description");
    attributes.createdAt = object.optionalInteger("timestamp");
    return attributes;
}

std::optional<OnePuxExportAttributes> OnePuxExportAttributes::loadWithFileURL(const std::string& path,
                                                                              json::LoadError* error)
{
    // Reads the file whole and then takes the same way as loadWithData, so the error's kind tells
    // whether reading, parsing or decoding failed.
    return json::loadDocument<OnePuxExportAttributes>(path, error);
}

std::optional<OnePuxExportAttributes> OnePuxExportAttributes::loadWithData(std::string_view bytes,
                                                                           json::LoadError* error)
{
    return json::decodeDocument<OnePuxExportAttributes>(bytes, error);
}

OnePuxAccountAttributes OnePuxAccountAttributes::decode(const json::Object& object)
{
    // Every member is optional, so an empty "attrs" object decodes; OnePuxAccount::decode still
    // insists that the object itself is there.
    OnePuxAccountAttributes attributes;
    attributes.accountName = object.optionalText("accountName");
    attributes.name = object.optionalText("name");
    attributes.avatar = object.optionalText("avatar");
    attributes.email = object.optionalText("email");
    attributes.uuid = object.optionalText("uuid");
    attributes.domain = object.optionalText("domain");
    return attributes;
}

OnePuxVaultAttributes OnePuxVaultAttributes::decode(const json::Object& object)
{
    OnePuxVaultAttributes attributes;
    attributes.uuid = object.optionalText("uuid");
    attributes.desc = object.optionalText("desc");
    attributes.avatar = object.optionalText("avatar");
    attributes.name = object.optionalText("name");
    attributes.type = object.optionalText("type");
    return attributes;
}

OnePuxItemOverview OnePuxItemOverview::decode(const json::Object& object)
{
    OnePuxItemOverview overview;
    overview.subtitle = object.requiredText("subtitle");
    overview.title = object.requiredText("title");
    overview.url = object.optionalText("url");
    // A missing or null list stays absent, while [] gives a present but empty one. An element that
    // is null fails the document.
    overview.urls = object.optionalList<OnePuxItemOverviewURL>("urls");
    overview.ps = object.optionalInteger("ps");
    // Read as a real, so a fraction is accepted here, which an integer member such as favIndex
    // would reject.
    overview.pbe = object.optionalReal("pbe");
    overview.pgrng = object.optionalBoolean("pgrng");
    overview.tags = object.optionalTextList("tags");
    return overview;
}

OnePuxLoginField OnePuxLoginField::decode(const json::Object& object)
{
    OnePuxLoginField field;
    // Required in each entry of the list: a single login field without a value fails the whole
    // export.
    field.value = object.requiredText("value");
    field.name = object.optionalText("name");
    field.fieldType = object.requiredText("fieldType");
    field.designation = object.optionalText("designation");
    return field;
}

OnePuxItemSection OnePuxItemSection::decode(const json::Object& object)
{
    OnePuxItemSection section;
    section.title = object.requiredText("title");
    section.name = object.optionalText("name");
    // An empty array is enough for a section without fields; leaving the key out is an error.
    section.fields = object.requiredList<OnePuxSectionField>("fields");
    return section;
}

OnePuxPasswordHistory OnePuxPasswordHistory::decode(const json::Object& object)
{
    // The braces fill the members in their declared order and are evaluated left to right, so a
    // missing value is reported before a missing time.
    return {object.requiredText("value"), object.requiredInteger("time")};
}

OnePuxDocumentAttributes OnePuxDocumentAttributes::decode(const json::Object& object)
{
    OnePuxDocumentAttributes attributes;
    attributes.fileName = object.requiredText("fileName");
    attributes.documentId = object.requiredText("documentId");
    attributes.decryptedSize = object.optionalInteger("decryptedSize");
    return attributes;
}

OnePuxItemDetails OnePuxItemDetails::decode(const json::Object& object)
{
    // All of the details may be absent, so {} is valid here, but OnePuxItem::decode requires the
    // object.
    OnePuxItemDetails details;
    details.loginFields = object.optionalList<OnePuxLoginField>("loginFields");
    details.notesPlain = object.optionalText("notesPlain");
    details.sections = object.optionalList<OnePuxItemSection>("sections");
    details.passwordHistory = object.optionalList<OnePuxPasswordHistory>("passwordHistory");
    details.documentAttributes = object.optionalObject<OnePuxDocumentAttributes>("documentAttributes");
    return details;
}

OnePuxItem OnePuxItem::decode(const json::Object& object)
{
    OnePuxItem item;
    item.uuid = object.requiredText("uuid");
    item.favIndex = object.optionalInteger("favIndex");
    item.createdAt = object.requiredInteger("createdAt");
    item.updatedAt = object.requiredInteger("updatedAt");
    item.state = object.requiredText("state");
    // Kept as the file's text and not checked against the category table, so an item with an
    // unknown code still loads; onePuxItemCategoryFromCode gives nothing for such a code.
    item.categoryUuid = object.requiredText("categoryUuid");
    item.overview = object.requiredObject<OnePuxItemOverview>("overview");
    item.details = object.requiredObject<OnePuxItemDetails>("details");
    return item;
}

OnePuxVault OnePuxVault::decode(const json::Object& object)
{
    OnePuxVault vault;
    vault.attributes = object.requiredObject<OnePuxVaultAttributes>("attrs");
    // Each level of lists adds its key and index to the path, which is how an error deep in an
    // item can be found again.
    vault.items = object.requiredList<OnePuxItem>("items");
    return vault;
}

OnePuxAccount OnePuxAccount::decode(const json::Object& object)
{
    OnePuxAccount account;
    account.attributes = object.requiredObject<OnePuxAccountAttributes>("attrs");
    account.vaults = object.requiredList<OnePuxVault>("vaults");
    return account;
}

OnePuxExportData OnePuxExportData::decode(const json::Object& object)
{
    // An empty "accounts" array gives a tree without accounts, whereas a document lacking the key
    // fails as WrongShape.
    return {object.requiredList<OnePuxAccount>("accounts")};
}

std::optional<OnePuxExportData> OnePuxExportData::loadWithFileURL(const std::string& path,
                                                                  json::LoadError* error)
{
    return json::loadDocument<OnePuxExportData>(path, error);
}

std::optional<OnePuxExportData> OnePuxExportData::loadWithData(std::string_view bytes, json::LoadError* error)
{
    return json::decodeDocument<OnePuxExportData>(bytes, error);
}

} // namespace rr

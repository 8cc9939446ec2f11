/*
 * Models an export as nested value types: accounts hold vaults, vaults hold items, and an item is
 * split into an overview and details, whose sections carry the fields of OnePuxSectionField.h. A
 * plain member is one that decode demands from the document; an optional one is empty when its key
 * was missing or null. Nested structs are reached through json::Object, which calls T::decode, so
 * a new type needs only that static function to serve as a member or list element. The structs own
 * their data and keep no reference to the parsed document.
 */
#pragma once

#include "importexport/json/OnePuxSectionField.h"

namespace rr {

// Category codes as the export writes them: three decimal digits, matched exactly.
enum class OnePuxItemCategory {
    loginItems,
    creditCards,
    secureNotes,
    identities,
    passwords,
    documents,
    apiCredentials,
    cryptoWallet,
    databases,
    driverLicenses,
    emailAccounts,
    medicalRecords,
    memberships,
    outdoorLicenses,
    passports,
    rewardPrograms,
    servers,
    socialSecurityNumbers,
    softwareLicenses,
    wirelessRouters,
};
// Nothing for a text outside the table, including "114", although the integer check below accepts
// 114.
std::optional<OnePuxItemCategory> onePuxItemCategoryFromCode(std::string_view code);
// An empty view for a value that is not a member of the enum.
std::string_view codeOfOnePuxItemCategory(OnePuxItemCategory category);

// The integer values of the codes; 114 (SSH keys) has no text member above.
enum class OnePuxItemCategoryType : int64_t {};
// The enum names no members, so a plain cast would take any number; this check accepts only 1 to
// 6, 100 and 102 to 115.
std::optional<OnePuxItemCategoryType> onePuxItemCategoryTypeFromInteger(int64_t value);

struct OnePuxExportAttributes {
    int64_t version = 0;
    std::optional<std::string> title;
    std::optional<int64_t> createdAt;

    // An absent time reads as -1 and cannot be told from a stored -1; test createdAt itself where
    // that matters.
    int64_t createdAtValue() const { return createdAt.value_or(-1); }
    static OnePuxExportAttributes decode(const json::Object& object);
    static std::optional<OnePuxExportAttributes> loadWithFileURL(const std::string& path,
                                                                 json::LoadError* error);
    static std::optional<OnePuxExportAttributes> loadWithData(std::string_view bytes, json::LoadError* error);
};

struct OnePuxAccountAttributes {
    std::optional<std::string> accountName, name, avatar, email, uuid, domain;
    static OnePuxAccountAttributes decode(const json::Object& object);
};

struct OnePuxVaultAttributes {
    std::optional<std::string> uuid, desc, avatar, name, type;
    static OnePuxVaultAttributes decode(const json::Object& object);
};

struct OnePuxItemOverview {
    std::string subtitle;
    std::string title;
    std::optional<std::string> url;
    // Absent and empty are different states here, as in the other optional lists: test the
    // optional before going through it.
    std::optional<std::vector<OnePuxItemOverviewURL>> urls;
    std::optional<int64_t> ps;
    std::optional<double> pbe;
    std::optional<bool> pgrng;
    std::optional<std::vector<std::string>> tags;
    static OnePuxItemOverview decode(const json::Object& object);
};

struct OnePuxLoginField {
    std::string value;
    std::optional<std::string> name;
    std::string fieldType;
    std::optional<std::string> designation;
    static OnePuxLoginField decode(const json::Object& object);
};

struct OnePuxItemSection {
    std::string title;
    std::optional<std::string> name;
    std::vector<OnePuxSectionField> fields;
    static OnePuxItemSection decode(const json::Object& object);
};

struct OnePuxPasswordHistory {
    std::string value;
    // The default only covers a struct built by hand, since decode requires the key.
    int64_t time = 0;
    static OnePuxPasswordHistory decode(const json::Object& object);
};

struct OnePuxDocumentAttributes {
    std::string fileName;
    std::string documentId;
    std::optional<int64_t> decryptedSize;

    // -1 means that the export gave no size, so check for it before adding sizes up.
    int64_t decryptedSizeValue() const { return decryptedSize.value_or(-1); }
    static OnePuxDocumentAttributes decode(const json::Object& object);
};

struct OnePuxItemDetails {
    std::optional<std::vector<OnePuxLoginField>> loginFields;
    std::optional<std::string> notesPlain;
    std::optional<std::vector<OnePuxItemSection>> sections;
    std::optional<std::vector<OnePuxPasswordHistory>> passwordHistory;
    std::optional<OnePuxDocumentAttributes> documentAttributes;
    static OnePuxItemDetails decode(const json::Object& object);
};

struct OnePuxItem {
    std::string uuid;
    std::optional<int64_t> favIndex;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    std::string state;
    // The three-digit code as text, unchecked by decode.
    std::string categoryUuid;
    OnePuxItemOverview overview;
    OnePuxItemDetails details;

    // An absent index, 0 and negative numbers all mean no favourite; 1 and above mean favourite.
    bool isFavorite() const { return favIndex && *favIndex > 0; }
    static OnePuxItem decode(const json::Object& object);
};

struct OnePuxVault {
    OnePuxVaultAttributes attributes;
    std::vector<OnePuxItem> items;
    static OnePuxVault decode(const json::Object& object);
};

struct OnePuxAccount {
    OnePuxAccountAttributes attributes;
    std::vector<OnePuxVault> vaults;
    static OnePuxAccount decode(const json::Object& object);
};

struct OnePuxExportData {
    std::vector<OnePuxAccount> accounts;
    static OnePuxExportData decode(const json::Object& object);
    static std::optional<OnePuxExportData> loadWithFileURL(const std::string& path, json::LoadError* error);
    static std::optional<OnePuxExportData> loadWithData(std::string_view bytes, json::LoadError* error);
};

} // namespace rr

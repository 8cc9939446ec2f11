/*
 * Describes one field of an item section and the kinds of value it may carry, along with the small
 * structs for values that have several parts. A field holds one OnePuxSectionFieldValue, whose
 * optionals show which keys the document had; valueType reduces them to a single kind.
 * OnePuxItemOverviewURL belongs to an item's overview instead and is used by OnePuxExport.h.
 */
#pragma once

#include "importexport/json/JSONDecoding.h"

namespace rr {

// Numbers are fixed by the format; note that they do not follow the value's member order.
enum class OnePuxSectionValueType : int {
    string = 0,
    concealed = 1,
    phone = 2,
    url = 3,
    menu = 4,
    totp = 5,
    ssoLogin = 6,
    email = 7,
    address = 8,
    date = 9,
    monthYear = 10,
    creditCardType = 11,
    creditCardNumber = 12,
    // The kind of a value with no known key present, not the end of the enum.
    none = 13,
    // onePuxSectionValueTypeFromInteger uses this member as its upper bound, so a higher number
    // has to replace it there.
    sshKey = 14,
};
std::optional<OnePuxSectionValueType> onePuxSectionValueTypeFromInteger(int64_t value);

struct OnePuxEmailValue {
    std::string emailAddress;
    static OnePuxEmailValue decode(const json::Object& object);
};

struct OnePuxSSOLoginValue {
    std::string provider;
    // Pairs in file order, so finding a key means searching the list.
    std::optional<json::TextMap> item;
    static OnePuxSSOLoginValue decode(const json::Object& object);
};

struct OnePuxPostalAddressValue {
    std::string street;
    std::string city;
    std::string state;
    std::string zip;
    std::string countryCode;
    static OnePuxPostalAddressValue decode(const json::Object& object);
};

struct OnePuxSSHKeyMetaData {
    std::string privateKey;
    std::string publicKey;
    std::string fingerprint;
    std::string keyType;
    static OnePuxSSHKeyMetaData decode(const json::Object& object);
};

struct OnePuxSSHKey {
    std::string privateKey;
    OnePuxSSHKeyMetaData metadata;
    static OnePuxSSHKey decode(const json::Object& object);
};

// A union by convention only: each kind has its own key and several may be present; the kind is
// the first present in number order.
struct OnePuxSectionFieldValue {
    std::optional<std::string> string;
    std::optional<std::string> concealed;
    std::optional<std::string> phone;
    std::optional<std::string> url;
    std::optional<std::string> menu;
    std::optional<std::string> totp;
    std::optional<OnePuxSSOLoginValue> ssoLogin;
    std::optional<OnePuxEmailValue> email;
    std::optional<OnePuxPostalAddressValue> address;
    std::optional<std::string> creditCardType;
    std::optional<std::string> creditCardNumber;
    std::optional<OnePuxSSHKey> sshKey;
    std::optional<int64_t> date;
    std::optional<int64_t> monthYear;

    // Worked out anew on each call from the optionals that are set.
    OnePuxSectionValueType valueType() const;
    // -1 when the value has no date, so ask valueType or the optional first; monthYearValue works
    // the same way.
    int64_t dateValue() const { return date.value_or(-1); }
    int64_t monthYearValue() const { return monthYear.value_or(-1); }
    static OnePuxSectionFieldValue decode(const json::Object& object);
};

struct OnePuxSectionField {
    std::string title;
    std::string identifier;
    OnePuxSectionFieldValue value;
    std::optional<int64_t> indexAtSource;
    // False only until decode runs, which takes all three flags from the document.
    bool guarded = false;
    bool multiline = false;
    bool dontGenerate = false;
    std::optional<json::TextMap> inputTraits;
    static OnePuxSectionField decode(const json::Object& object);
};

struct OnePuxItemOverviewURL {
    std::optional<std::string> label;
    std::string url;
    static OnePuxItemOverviewURL decode(const json::Object& object);
};

} // namespace rr

/*
 * Plain value structs for the contents of one export, each with a static decode() that builds it
 * from a JSON object. A std::string member is one that decode() reads as required, a
 * std::optional<std::string> one that may be missing or null, so changing either kind means
 * changing the matching read. DashlaneExport gathers the sections and adds two entry points, one
 * for a path and one for bytes in memory.
 */
#pragma once

#include "importexport/json/JSONDecoding.h"

namespace rr {

// Every value is text exactly as in the file; dates and numbers are not parsed.
struct DashlaneAddress {
    std::string addressFull, addressName, city, country, receiver, state, zipcode;
    static DashlaneAddress decode(const json::Object& object);
};

struct DashlaneLogin {
    std::string domain, email, login;
    // nullopt when missing or null in the file; an empty note is kept as an empty string.
    std::optional<std::string> note;
    std::string password;
    std::optional<std::string> secondaryLogin;
    std::string title;
    static DashlaneLogin decode(const json::Object& object);
};

struct DashlaneBankAccount {
    // Filled from BankAccountBIC, BankAccountBank, BankAccountIBAN, BankAccountName and
    // BankAccountOwner, in this order.
    std::string routingNumber, identifier, number, name, owner;
    std::optional<std::string> personalNote;
    static DashlaneBankAccount decode(const json::Object& object);
};

struct DashlaneDriversLicense {
    std::string dateOfBirth, deliveryDate, expireDate;
    std::optional<std::string> fullName, linkedIdentity;
    std::string number;
    std::optional<std::string> personalNote, sex;
    std::string state;
    static DashlaneDriversLicense decode(const json::Object& object);
};

struct DashlaneEmail {
    // decode() fills this by position, so it must stay the first member.
    std::string email;
    static DashlaneEmail decode(const json::Object& object);
};

struct DashlaneIdentity {
    std::string dateOfBirth;
    std::optional<std::string> dateOfBirthArea, fullName;
    std::string placeOfBirth, pseudo;
    static DashlaneIdentity decode(const json::Object& object);
};

struct DashlanePhoneNumber {
    // nameOne and nameTwo come from the keys "name 1" and "name 2", which contain a space.
    std::string nameOne, nameTwo, number, type;
    static DashlanePhoneNumber decode(const json::Object& object);
};

struct DashlaneSocialSecurityCard {
    std::optional<std::string> dateOfBirth, linkedIdentity, personalNote, sex, fullName;
    std::string number;
    static DashlaneSocialSecurityCard decode(const json::Object& object);
};

// Thirteen optional sections: absent when missing or null, present (maybe empty) when an array.
struct DashlaneExport {
    std::optional<std::vector<DashlaneAddress>> addresses;
    std::optional<std::vector<DashlaneLogin>> logins;
    std::optional<std::vector<DashlaneBankAccount>> bankAccounts;
    std::optional<std::vector<DashlaneDriversLicense>> driversLicenses;
    std::optional<std::vector<DashlaneEmail>> personalEmails;
    std::optional<std::vector<DashlaneIdentity>> identities;
    std::optional<std::vector<DashlanePhoneNumber>> phoneNumbers;
    std::optional<std::vector<DashlaneSocialSecurityCard>> socialSecurityCards;
    // From here on, entries keep whatever member names the file has, with text values.
    std::optional<std::vector<json::TextMap>> companies;
    std::optional<std::vector<json::TextMap>> idCards;
    std::optional<std::vector<json::TextMap>> creditCards;
    std::optional<std::vector<json::TextMap>> websites;
    std::optional<std::vector<json::TextMap>> passports;

    static DashlaneExport decode(const json::Object& object);
    static std::optional<DashlaneExport> loadExportFromFile(const std::string& path, json::LoadError* error);
    static std::optional<DashlaneExport> loadExportFromData(std::string_view bytes, json::LoadError* error);
};

} // namespace rr

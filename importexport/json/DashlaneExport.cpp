/*
 * Maps a parsed JSON export onto plain structs, from the top-level sections down to single text
 * members. DashlaneExport::decode() reads eight sections as typed structs and five as free-form
 * text maps; the two load functions pass their input to the shared JSON functions with this type.
 * The quoted keys must match the file exactly, so their mixed spelling and case are part of the
 * format. A DecodeError passes straight through decode(), which then returns no partly filled
 * struct.
 */
#include "importexport/json/DashlaneExport.h"

namespace rr {

namespace {
// A missing or null member gives nullopt. Elements may have any member names, but textMap() throws
// when one is not an object or holds a value that is not a string, null included.
std::optional<std::vector<json::TextMap>> optionalTextMaps(const json::Object& object, const char* key)
{
    if (std::optional<json::Value> value = object.optional(key))
        return value->list([](const json::Value& element) { return element.textMap(); });
    return std::nullopt;
}
} // namespace

DashlaneAddress DashlaneAddress::decode(const json::Object& object)
{
    DashlaneAddress address;
    address.addressFull = object.requiredText("addressFull");
    address.addressName = object.requiredText("addressName");
    address.city = object.requiredText("city");
    address.country = object.requiredText("country");
    address.receiver = object.requiredText("receiver");
    address.state = object.requiredText("state");
    address.zipcode = object.requiredText("zipcode");
    return address;
}

// A missing or null note or secondaryLogin becomes nullopt, while an empty string stays an empty
// string. A number in either place throws.
DashlaneLogin DashlaneLogin::decode(const json::Object& object)
{
    DashlaneLogin login;
    login.domain = object.requiredText("domain");
    login.email = object.requiredText("email");
    login.login = object.requiredText("login");
    login.note = object.optionalText("note");
    login.password = object.requiredText("password");
    login.secondaryLogin = object.optionalText("secondaryLogin");
    login.title = object.requiredText("title");
    return login;
}

DashlaneBankAccount DashlaneBankAccount::decode(const json::Object& object)
{
    DashlaneBankAccount account;
    // Field names part from the keys here: the BIC goes to routingNumber, the bank to identifier
    // and the IBAN to number.
    account.routingNumber = object.requiredText("BankAccountBIC");
    account.identifier = object.requiredText("BankAccountBank");
    account.number = object.requiredText("BankAccountIBAN");
    account.name = object.requiredText("BankAccountName");
    account.owner = object.requiredText("BankAccountOwner");
    account.personalNote = object.optionalText("PersonalNote");
    return account;
}

DashlaneDriversLicense DashlaneDriversLicense::decode(const json::Object& object)
{
    DashlaneDriversLicense license;
    license.dateOfBirth = object.requiredText("DateOfBirth");
    license.deliveryDate = object.requiredText("DeliveryDate");
    license.expireDate = object.requiredText("ExpireDate");
    // The key is Fullname here, fullName in an identity and SocialSecurityFullname in a social
    // security card. A misspelt key would not fail, since optionalText() returns nullopt for a
    // name it does not find.
    license.fullName = object.optionalText("Fullname");
    license.linkedIdentity = object.optionalText("LinkedIdentity");
    license.number = object.requiredText("Number");
    license.personalNote = object.optionalText("PersonalNote");
    license.sex = object.optionalText("Sex");
    license.state = object.requiredText("State");
    return license;
}

DashlaneEmail DashlaneEmail::decode(const json::Object& object)
{
    return {object.requiredText("email")};
}

DashlaneIdentity DashlaneIdentity::decode(const json::Object& object)
{
    DashlaneIdentity identity;
    // Lower-case d, where the licence and the social security card have DateOfBirth; the lookup is
    // case-sensitive.
    identity.dateOfBirth = object.requiredText("dateOfBirth");
    identity.dateOfBirthArea = object.optionalText("dateOfBirthArea");
    identity.fullName = object.optionalText("fullName");
    identity.placeOfBirth = object.requiredText("placeOfBirth");
    identity.pseudo = object.requiredText("pseudo");
    return identity;
}

DashlanePhoneNumber DashlanePhoneNumber::decode(const json::Object& object)
{
    DashlanePhoneNumber phone;
    phone.nameOne = object.requiredText("name 1");
    phone.nameTwo = object.requiredText("name 2");
    phone.number = object.requiredText("number");
    phone.type = object.requiredText("type");
    return phone;
}

DashlaneSocialSecurityCard DashlaneSocialSecurityCard::decode(const json::Object& object)
{
    DashlaneSocialSecurityCard card;
    card.dateOfBirth = object.optionalText("DateOfBirth");
    card.linkedIdentity = object.optionalText("LinkedIdentity");
    card.personalNote = object.optionalText("PersonalNote");
    card.sex = object.optionalText("Sex");
    card.fullName = object.optionalText("SocialSecurityFullname");
    // The one member read as required; an object with just this number leaves the other five at
    // nullopt.
    card.number = object.requiredText("SocialSecurityNumber");
    return card;
}

DashlaneExport DashlaneExport::decode(const json::Object& object)
{
    DashlaneExport result;
    // Keys other than these thirteen are not looked up. The order of the reads does not change the
    // result, just which bad section is met first.
    result.addresses = object.optionalList<DashlaneAddress>("ADDRESS");
    result.logins = object.optionalList<DashlaneLogin>("AUTHENTIFIANT");
    result.bankAccounts = object.optionalList<DashlaneBankAccount>("BANKSTATEMENT");
    result.driversLicenses = object.optionalList<DashlaneDriversLicense>("DRIVERLICENCE");
    result.personalEmails = object.optionalList<DashlaneEmail>("EMAIL");
    result.identities = object.optionalList<DashlaneIdentity>("IDENTITY");
    result.phoneNumbers = object.optionalList<DashlanePhoneNumber>("PHONE");
    result.socialSecurityCards = object.optionalList<DashlaneSocialSecurityCard>("SOCIALSECURITYSTATEMENT");
    // These five have no fixed member names, so unfamiliar members are kept rather than dropped.
    result.companies = optionalTextMaps(object, "COMPANY");
    result.idCards = optionalTextMaps(object, "IDCARD");
    result.creditCards = optionalTextMaps(object, "PAYMENTMEANS_CREDITCARD");
    result.passports = optionalTextMaps(object, "PASSPORT");
    result.websites = optionalTextMaps(object, "PERSONALWEBSITE");
    return result;
}

std::optional<DashlaneExport> DashlaneExport::loadExportFromFile(const std::string& path,
                                                                 json::LoadError* error)
{
    // Fixes the document type; the caller's error pointer is passed on as given.
    return json::loadDocument<DashlaneExport>(path, error);
}

std::optional<DashlaneExport> DashlaneExport::loadExportFromData(std::string_view bytes,
                                                                 json::LoadError* error)
{
    return json::decodeDocument<DashlaneExport>(bytes, error);
}

} // namespace rr

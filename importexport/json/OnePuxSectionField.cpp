/*
 * Decodes the fields of an item's sections and the structured values they can hold. A field always
 * has a value object, in which each kind of value sits under its own key; decode fills one
 * optional per key, and valueType then derives the kind from which of them are present. No kind is
 * stored, so changing the optionals later changes the answer too.
 */
#include "importexport/json/OnePuxSectionField.h"

namespace rr {

std::optional<OnePuxSectionValueType> onePuxSectionValueTypeFromInteger(int64_t value)
{
    // One range check is enough because the numbers run from 0 to 14 without a gap. It rests on
    // sshKey being the highest: a member numbered 15 would be refused until this bound moves. 13,
    // none, is accepted as well.
    if (value < 0 || value > int64_t(OnePuxSectionValueType::sshKey))
        return std::nullopt;
    return OnePuxSectionValueType(value);
}

OnePuxEmailValue OnePuxEmailValue::decode(const json::Object& object)
{
    return {object.requiredText("email_address")};
}

OnePuxSSOLoginValue OnePuxSSOLoginValue::decode(const json::Object& object)
{
    OnePuxSSOLoginValue value;
    value.provider = object.requiredText("provider");
    // Stays absent when the key is missing; when present, it has to be an object whose values are
    // all strings.
    value.item = object.optionalTextMap("item");
    return value;
}

OnePuxPostalAddressValue OnePuxPostalAddressValue::decode(const json::Object& object)
{
    OnePuxPostalAddressValue value;
    value.street = object.requiredText("street");
    value.city = object.requiredText("city");
    value.state = object.requiredText("state");
    value.zip = object.requiredText("zip");
    // The key is "country", unlike the member's name.
    value.countryCode = object.requiredText("country");
    return value;
}

OnePuxSSHKeyMetaData OnePuxSSHKeyMetaData::decode(const json::Object& object)
{
    OnePuxSSHKeyMetaData value;
    value.privateKey = object.requiredText("privateKey");
    value.publicKey = object.requiredText("publicKey");
    value.fingerprint = object.requiredText("fingerprint");
    value.keyType = object.requiredText("keyType");
    return value;
}

OnePuxSSHKey OnePuxSSHKey::decode(const json::Object& object)
{
    OnePuxSSHKey value;
    value.privateKey = object.requiredText("privateKey");
    // The metadata carries a private key of its own. Both are required and are stored separately,
    // without being compared.
    value.metadata = object.requiredObject<OnePuxSSHKeyMetaData>("metadata");
    return value;
}

OnePuxSectionValueType OnePuxSectionFieldValue::valueType() const
{
    using Type = OnePuxSectionValueType;
    // The order of these checks decides when several kinds are present: with both "concealed" and
    // "totp" the result is concealed. Presence counts and not content, so an empty string still
    // makes the kind string.
    if (string)
        return Type::string;
    if (concealed)
        return Type::concealed;
    if (phone)
        return Type::phone;
    if (url)
        return Type::url;
    if (menu)
        return Type::menu;
    if (totp)
        return Type::totp;
    if (ssoLogin)
        return Type::ssoLogin;
    if (email)
        return Type::email;
    if (address)
        return Type::address;
    if (date)
        return Type::date;
    if (monthYear)
        return Type::monthYear;
    if (creditCardType)
        return Type::creditCardType;
    if (creditCardNumber)
        return Type::creditCardNumber;
    // Has to come before the fallback even though its number, 14, is above that of none, 13.
    if (sshKey)
        return Type::sshKey;
    // Reached for an empty value object, and also for one that has only keys decode does not read,
    // as those are ignored.
    return Type::none;
}

OnePuxSectionFieldValue OnePuxSectionFieldValue::decode(const json::Object& object)
{
    OnePuxSectionFieldValue value;
    // The order of these reads does not affect valueType, only which error is met first. Every key
    // is read, so a wrong kind under one key fails the document even if another key holds a good
    // value.
    value.string = object.optionalText("string");
    value.concealed = object.optionalText("concealed");
    value.phone = object.optionalText("phone");
    value.url = object.optionalText("url");
    value.menu = object.optionalText("menu");
    value.totp = object.optionalText("totp");
    value.ssoLogin = object.optionalObject<OnePuxSSOLoginValue>("ssoLogin");
    value.email = object.optionalObject<OnePuxEmailValue>("email");
    value.address = object.optionalObject<OnePuxPostalAddressValue>("address");
    value.creditCardType = object.optionalText("creditCardType");
    value.creditCardNumber = object.optionalText("creditCardNumber");
    value.sshKey = object.optionalObject<OnePuxSSHKey>("sshKey");
    value.date = object.optionalInteger("date");
    value.monthYear = object.optionalInteger("monthYear");
    return value;
}

OnePuxSectionField OnePuxSectionField::decode(const json::Object& object)
{
    OnePuxSectionField field;
    field.title = object.requiredText("title");
    field.identifier = object.requiredText("id");
    field.value = object.requiredObject<OnePuxSectionFieldValue>("value");
    field.indexAtSource = object.optionalInteger("indexAtSource");
    // The three flags must be in the file; the struct's defaults of false do not stand in for a
    // missing one.
    field.guarded = object.requiredBoolean("guarded");
    field.multiline = object.requiredBoolean("multiline");
    field.dontGenerate = object.requiredBoolean("dontGenerate");
    field.inputTraits = object.optionalTextMap("inputTraits");
    return field;
}

OnePuxItemOverviewURL OnePuxItemOverviewURL::decode(const json::Object& object)
{
    OnePuxItemOverviewURL url;
    url.label = object.optionalText("label");
    // Required, so an entry with only a label fails the document.
    url.url = object.requiredText("url");
    return url;
}

} // namespace rr

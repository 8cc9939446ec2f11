/*
 * Decodes a Dashlane export in full, then turns each entry of each section into one new record for
 * the sink. readInto drives the run: a file that does not decode adds nothing, otherwise it
 * announces the total and calls importTypedSections, then importTextMaps once for each of the five
 * loosely structured sections. Both end in save, which pairs one record with one progress step, so
 * the announced total has to count exactly the sections that are imported. Absent sections count
 * as zero and are passed over.
 */
#include "importexport/json/QKDashlaneImportOperation.h"

#include "importexport/json/JSONImportError.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace rr {

namespace {

// Used by four typed sections and three text map sections, so records from both passes share one
// category.
const QString kIdentity = QStringLiteral("Identity");

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// An absent section counts as 0, matching forEach, which then makes no call.
template <class Records> size_t count(const std::optional<Records>& records)
{
    return records ? records->size() : 0;
}

// Calls import once per record in the vector's order. An absent section and an empty one behave
// alike.
template <class Record, class Import>
void forEach(const std::optional<std::vector<Record>>& records, Import&& import)
{
    if (records)
        for (const Record& record : *records)
            import(record);
}

// Takes pointers so that the list copies no strings. They are dereferenced unchecked, so each must
// point to a live string. With an empty title and the domain "example.com" the result is
// "example.com"; with both empty it is the fallback.
QString firstNotEmpty(std::initializer_list<const std::string*> candidates, const QString& fallback)
{
    for (const std::string* candidate : candidates)
        if (!candidate->empty())
            return text(*candidate);
    return fallback;
}

// Returns a reference rather than a copy, so callers can take its address for firstNotEmpty. The
// static empty string outlives the call; otherwise the reference points into value and lasts only
// as long as it does.
const std::string& orEmpty(const std::optional<std::string>& value)
{
    static const std::string empty;
    return value ? *value : empty;
}

ImportRecord newRecord(const QString& category, const QString& name)
{
    ImportRecord record;
    record.category = category;
    record.name = name;
    return record;
}

// The label goes through L, so it must be a key for translation and not text from the export. An
// empty value leaves no field behind.
void add(ImportRecord& record, const char* label, const std::string& value)
{
    record.addFieldIfNotEmpty(ImportLabel::named(L(label)), text(value));
}

// An absent value is treated like an empty one. Dereferencing yields a plain string, so the call
// picks the overload above and does not recurse.
void add(ImportRecord& record, const char* label, const std::optional<std::string>& value)
{
    if (value)
        add(record, label, *value);
}

// "Company", "Company 2", "Company 3", …
QString numberedName(const QString& baseName, int ordinal)
{
    return ordinal == 1 ? baseName : QStringLiteral("%1 %2").arg(baseName).arg(ordinal);
}

} // namespace

QKDashlaneImportOperation::QKDashlaneImportOperation(QUrl importURL) : QVImportOperation(std::move(importURL))
{
}

QString QKDashlaneImportOperation::operationName() const
{
    return L("Import Dashlane JSON");
}

// Each record must pass through here once, or progress no longer agrees with the maximum set in
// readInto.
void QKDashlaneImportOperation::save(ImportSink& sink, const ImportRecord& record)
{
    sink.addRecord(record);
    reportIncrement(1);
}

// Returns false only when the file cannot be loaded or decoded, and error may be null. The
// individual records have no failure path of their own.
bool QKDashlaneImportOperation::readInto(ImportSink& sink, Error* error)
{
    json::LoadError failure;
    const std::optional<DashlaneExport> data =
        DashlaneExport::loadExportFromFile(localPathForLoader(importURL()), &failure);
    if (!data) {
        const Error decodeError = errorForJSONLoadFailure(failure);
        QVLog(QStringLiteral("Unable to decode Dashlane JSON data, perhaps the format has changed? Error: %1")
                  .arg(decodeError.fullText()));
        if (error)
            *error = decodeError;
        return false;
    }
    // The sum lists all thirteen sections handled below. A section added to the import needs its
    // count here too, or the bar would run past its end.
    if (hasDelegate())
        reportProgressMaximum(float(count(data->logins) + count(data->addresses) + count(data->bankAccounts) +
                                    count(data->driversLicenses) + count(data->personalEmails) +
                                    count(data->identities) + count(data->phoneNumbers) +
                                    count(data->socialSecurityCards) + count(data->companies) +
                                    count(data->passports) + count(data->idCards) + count(data->creditCards) +
                                    count(data->websites)));
    importTypedSections(*data, sink);
    importTextMaps(data->companies, L("Companies"), L("Company"), sink);
    importTextMaps(data->passports, L("Passports"), L("Passport"), sink);
    importTextMaps(data->idCards, kIdentity, L("ID Card"), sink);
    importTextMaps(data->creditCards, kIdentity, L("Credit Card"), sink);
    importTextMaps(data->websites, kIdentity, L("Website"), sink);
    return true;
}

void QKDashlaneImportOperation::importTypedSections(const DashlaneExport& data, ImportSink& sink)
{
    const QString untitled = L("Untitled");
    // The domain can serve as the title and still becomes the Website field, so no value is lost
    // by naming the record after it.
    forEach(data.logins, [&](const DashlaneLogin& login) {
        ImportRecord record = newRecord(L("Logins"), firstNotEmpty({&login.title, &login.domain}, untitled));
        add(record, "Email", login.email);
        add(record, "Username", login.login);
        add(record, "Password", login.password);
        add(record, "Website", login.domain);
        add(record, "Note", login.note);
        save(sink, record);
    });
    forEach(data.addresses, [&](const DashlaneAddress& address) {
        ImportRecord record = newRecord(L("Addresses"), firstNotEmpty({&address.addressName}, untitled));
        add(record, "Receiver", address.receiver);
        add(record, "Street", address.addressFull);
        add(record, "City", address.city);
        add(record, "State", address.state);
        add(record, "Country", address.country);
        add(record, "Zipcode", address.zipcode);
        save(sink, record);
    });
    forEach(data.bankAccounts, [&](const DashlaneBankAccount& account) {
        ImportRecord record = newRecord(L("Bank Accounts"), firstNotEmpty({&account.name}, untitled));
        add(record, "Routing Number", account.routingNumber);
        add(record, "Identifier", account.identifier);
        add(record, "Account Number", account.number);
        add(record, "Account Owner", account.owner);
        add(record, "Note", account.personalNote);
        save(sink, record);
    });
    // The state goes in front of the kind when there is one: "Ohio" gives "Ohio Driver's License",
    // an empty state just "Driver's License".
    forEach(data.driversLicenses, [&](const DashlaneDriversLicense& license) {
        const QString kind = L("Driver's License");
        ImportRecord record = newRecord(
            kIdentity, license.state.empty() ? kind : QStringLiteral("%1 %2").arg(text(license.state), kind));
        add(record, "Date of Birth", license.dateOfBirth);
        add(record, "Delivery Date", license.deliveryDate);
        add(record, "Expire Date", license.expireDate);
        add(record, "Full Name", license.fullName);
        add(record, "License Number", license.number);
        add(record, "Note", license.personalNote);
        add(record, "Sex", license.sex);
        add(record, "State", license.state);
        save(sink, record);
    });
    // Starts at 0 and is raised before use, so the first address is "Personal Email" and the
    // second "Personal Email 2". An entry with an empty address still takes a number and yields a
    // record, as it was counted in the total.
    int ordinal = 0;
    forEach(data.personalEmails, [&](const DashlaneEmail& email) {
        ImportRecord record = newRecord(kIdentity, numberedName(L("Personal Email"), ++ordinal));
        add(record, "Email", email.email);
        save(sink, record);
    });
    forEach(data.identities, [&](const DashlaneIdentity& identity) {
        ImportRecord record = newRecord(kIdentity, firstNotEmpty({&orEmpty(identity.fullName)}, untitled));
        add(record, "Date of Birth", identity.dateOfBirth);
        add(record, "Date of Birth Area", identity.dateOfBirthArea);
        add(record, "Full Name", identity.fullName);
        add(record, "Place of Birth", identity.placeOfBirth);
        add(record, "Pseudo", identity.pseudo);
        save(sink, record);
    });
    // The combined title needs both names: "Ann" and "Lee" give "Ann Lee", while one empty name
    // gives the generic title. Passing both to a single arg call keeps a "%2" inside the first
    // name from being replaced by the second.
    forEach(data.phoneNumbers, [&](const DashlanePhoneNumber& phone) {
        ImportRecord record =
            newRecord(kIdentity, !phone.nameOne.empty() && !phone.nameTwo.empty()
                                     ? QStringLiteral("%1 %2").arg(text(phone.nameOne), text(phone.nameTwo))
                                     : L("Phone Number"));
        record.addFieldIfNotEmpty(ImportLabel::named(QStringLiteral("Phone Number")), text(phone.number));
        record.addFieldIfNotEmpty(ImportLabel::named(QStringLiteral("Phone Type")), text(phone.type));
        save(sink, record);
    });
    forEach(data.socialSecurityCards, [&](const DashlaneSocialSecurityCard& card) {
        ImportRecord record = newRecord(L("Social Security"),
                                        firstNotEmpty({&orEmpty(card.fullName)}, L("Social Security Card")));
        add(record, "Date of Birth", card.dateOfBirth);
        add(record, "Note", card.personalNote);
        add(record, "Sex", card.sex);
        add(record, "Number", card.number);
        add(record, "Full Name", card.fullName);
        save(sink, record);
    });
}

// Handles sections whose entries have no fixed fields. Such entries offer no known title, so the
// name is made from baseName and the position in the section.
void QKDashlaneImportOperation::importTextMaps(const std::optional<std::vector<json::TextMap>>& records,
                                               const QString& category, const QString& baseName,
                                               ImportSink& sink)
{
    // Local to the call, so numbering starts afresh for each section.
    int ordinal = 0;
    // Every key becomes a field of its own name, empty values too, in the file's order.
    forEach(records, [&](const json::TextMap& map) {
        ImportRecord record = newRecord(category, numberedName(baseName, ++ordinal));
        for (const auto& [key, value] : map)
            record.addField(ImportLabel::named(text(key)), text(value));
        save(sink, record);
    });
}

} // namespace rr

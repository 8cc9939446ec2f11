/*
 * Reads a 1PUX archive and turns each item of each vault in each account into one record. readInto
 * opens the archive, decodes the attributes member and then the data member, and sets the progress
 * maximum before it walks the items. importItem fills a record in a fixed order, from login
 * fields, note, sections, web addresses and tags to the attached document, and only then gives it
 * to the sink. The archive stays open during the walk because documents are read from it item by
 * item. A failure there stops the import after earlier records have already reached the sink.
 */
#include "importexport/json/QKOnePuxImportOperation.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "importexport/CSVText.h"
#include "importexport/json/JSONImportError.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QLocale>

namespace rr {

namespace {

// Exact member names inside the archive; both members must be present and decode, or the import
// fails.
const QString kAttributesMember = QStringLiteral("export.attributes");
const QString kDataMember = QStringLiteral("export.data");

// The name is a key passed to L when it is read, not finished display text, which lets the table
// be a compile-time constant.
struct CategoryDescription {
    int64_t type;
    const char* name;
    const char* icon;
};

// Searched from the top by type, so the order of rows is free but each type should appear once:
// the first match wins.
constexpr CategoryDescription kCategories[] = {
    {1, "Login Items", "icon_shield.png"},
    {2, "Credit Cards", "icon_creditcard.png"},
    {3, "Secure Notes", "icon_notepad.png"},
    {4, "Identities", "icon_id_profile.png"},
    {5, "Passwords", "icon_computer_terminal.png"},
    {6, "Documents", "icon_professional_landscape.png"},
    {100, "Software Licenses", "icon_computer_license.png"},
    {102, "Databases", "icon_computer_database.png"},
    {103, "Driver Licenses", "icon_id_dogtag.png"},
    {104, "Outdoor Licenses", "icon_sports_hunting.png"},
    {105, "Memberships", "icon_id_badge.png"},
    {106, "Passports", "icon_id_passport.png"},
    {107, "Reward Programs", "icon_creditcard_vip.png"},
    {108, "Social Security Numbers", "icon_socialsecurity.png"},
    {109, "Wireless Routers", "icon_computer_wifirouter.png"},
    {110, "Servers", "icon_computer_servers.png"},
    {111, "Email Accounts", "icon_email.png"},
    {112, "API Credentials", "icon_computer_jenkins.png"},
    {113, "Medical Records", "icon_medical_chart.png"},
    {114, "SSH Keys", "icon_computer_gpg.png"},
    {115, "Crypto Wallets", "icon_finance_wallet.png"},
};
// Returned for any number the table lacks. Its own type is not compared by the lookup; 101 ends
// here simply because no row above has it.
constexpr CategoryDescription kUntitledCategory{101, "Untitled Category", "icon_folder.png"};

// The reference points to constant data with static lifetime, so callers may keep it.
const CategoryDescription& categoryDescription(int64_t type)
{
    for (const CategoryDescription& description : kCategories)
        if (description.type == type)
            return description;
    return kUntitledCategory;
}

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Strips the given characters from both ends and leaves those in the middle alone. The second loop
// stops at begin, so a value made up entirely of such characters gives an empty string and not a
// negative length.
QString trimmedOf(QString value, QStringView characters)
{
    qsizetype begin = 0, end = value.size();
    while (begin < end && characters.contains(value[begin]))
        ++begin;
    while (end > begin && characters.contains(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

// Upper-cased for the lookup only: a code that Qt does not know comes back just as it was given,
// so the address still shows something.
QString countryName(const QString& code)
{
    const QLocale::Territory territory = QLocale::codeToTerritory(code.toUpper());
    return territory == QLocale::AnyTerritory ? code : QLocale::territoryToString(territory);
}

// Builds up to three lines: street, city line, country. City "Austin", state "TX" and zip "78701"
// give "Austin, TX 78701".
QString addressText(const OnePuxPostalAddressValue& address)
{
    const QString cityLine = trimmedOf(
        QStringLiteral("%1, %2 %3").arg(text(address.city), text(address.state), text(address.zip)), u" \t");
    // An empty code is kept away from the lookup and leaves an empty last line, which the trim
    // below removes.
    const QString country = address.countryCode.empty() ? QString() : countryName(text(address.countryCode));
    // With no street and no country the joined text is "\nAustin, TX 78701\n", and trimming the
    // line breaks leaves the city line alone. Breaks between filled lines stay.
    return trimmedOf(QStringList{text(address.street), cityLine, country}.join(u'\n'),
                     u"\n\r\u2028\u2029\u0085");
}

ImportLabel withMode(const QString& name, ImportLabelMode mode, bool masked = false)
{
    return ImportLabel::withMode(name, mode, masked);
}

// The designation is checked before the field type. A username of type "E" is therefore labelled
// Email but keeps the plain text mode, and a password is masked whatever its type. Fields with any
// other designation get label and mode from their type code.
void addLoginField(ImportRecord& record, const OnePuxLoginField& field)
{
    const QString value = text(field.value);
    if (field.designation == "username")
        record.addField(
            withMode(field.fieldType == "E" ? L("Email") : L("Username"), ImportLabelMode::PlainText), value);
    else if (field.designation == "password")
        record.addField(withMode(L("Password"), ImportLabelMode::Password, true), value);
    else
        record.addField(QKOnePuxImportOperation::typeWithOnePuxFieldCode(text(field.fieldType), field.name),
                        value);
}

// Adds one field for each section field, except for an SSH key, which adds four. Each case may
// dereference its member only because valueType has reported that kind, so a new case must read
// the member that belongs to its type.
void addSectionField(ImportRecord& record, const OnePuxSectionField& field)
{
    using Type = OnePuxSectionValueType;
    using Mode = ImportLabelMode;
    const OnePuxSectionFieldValue& value = field.value;
    const QString title = text(field.title);
    switch (value.valueType()) {
    // The identifier, not the title, decides on masking here; the mode stays plain text either
    // way.
    case Type::string:
        return record.addField(withMode(title, Mode::PlainText, field.identifier == "remindera"),
                               text(*value.string));
    // Masked in both modes. The identifier "pin" only chooses between the PIN and password modes.
    case Type::concealed:
        return record.addField(withMode(title, field.identifier == "pin" ? Mode::PIN : Mode::Password, true),
                               text(*value.concealed));
    case Type::phone:
        return record.addField(withMode(title, Mode::Phone), text(*value.phone));
    case Type::url:
        return record.addField(withMode(title.isEmpty() ? L("Website") : title, Mode::URL), text(*value.url));
    case Type::menu:
        return record.addField(withMode(title, Mode::PlainText), text(*value.menu));
    case Type::totp:
        return record.addField(withMode(title, Mode::TOTP), text(*value.totp));
    case Type::ssoLogin:
        return record.addField(withMode(title, Mode::PlainText), text(value.ssoLogin->provider));
    case Type::email:
        return record.addField(withMode(title, Mode::Email), text(value.email->emailAddress));
    case Type::address:
        return record.addField(withMode(title, Mode::Note), addressText(*value.address));
    // The value is in seconds and is read as UTC, so the machine's time zone cannot move it to a
    // neighbouring day: 0 is midnight on 1 January 1970.
    case Type::date:
        return record.addField(
            withMode(title, Mode::Date),
            DataModel::timestamp(QDateTime::fromSecsSinceEpoch(value.dateValue(), Qt::UTC)));
    case Type::monthYear:
        // All 64 bits: a narrower format would print another number for large values.
        return record.addField(withMode(title, Mode::PlainText), QString::number(value.monthYearValue()));
    case Type::creditCardType:
        return record.addField(withMode(title, Mode::PlainText), text(*value.creditCardType));
    case Type::creditCardNumber:
        return record.addField(withMode(title, Mode::PlainText), text(*value.creditCardNumber));
    // The four parts need separate names, so fixed labels replace the section field's title. Only
    // the private key is masked.
    case Type::sshKey: {
        const OnePuxSSHKeyMetaData& key = value.sshKey->metadata;
        record.addField(withMode(QStringLiteral("privateKey"), Mode::Password, true), text(key.privateKey));
        record.addField(withMode(QStringLiteral("publicKey"), Mode::PlainText), text(key.publicKey));
        record.addField(withMode(QStringLiteral("fingerprint"), Mode::PlainText), text(key.fingerprint));
        record.addField(withMode(QStringLiteral("keyType"), Mode::PlainText), text(key.keyType));
        return;
    }
    case Type::none:
        break;
    }
    // Reached when the field holds no value: its title is kept with empty text, so the record
    // still shows that the field existed.
    record.addField(withMode(title, Mode::PlainText), QString());
}

} // namespace

QKOnePuxImportOperation::QKOnePuxImportOperation(QUrl importURL) : QVImportOperation(std::move(importURL)) {}

QString QKOnePuxImportOperation::operationName() const
{
    return L("Import 1Password 1PUX");
}

QString QKOnePuxImportOperation::localizedNameForCategoryType(int64_t categoryType)
{
    return L(categoryDescription(categoryType).name);
}

QString QKOnePuxImportOperation::iconNameForCategoryType(int64_t categoryType)
{
    return QString::fromLatin1(categoryDescription(categoryType).icon);
}

// Maps a type code to a label mode. The field's own name becomes the label when it is not empty;
// an absent name and an empty one both give the localized fallback.
ImportLabel QKOnePuxImportOperation::typeWithOnePuxFieldCode(const QString& fieldCode,
                                                             const std::optional<std::string>& name)
{
    using Mode = ImportLabelMode;
    const QString given = name ? text(*name) : QString();
    auto label = [&](const QString& fallback, Mode mode, bool masked = false) {
        return ImportLabel::withMode(given.isEmpty() ? fallback : given, mode, masked);
    };
    // Plain text can still hold a secret, so the name decides on masking: "account-key" and
    // "credential" must match in full, while "password" may stand anywhere, as in "old-password".
    if (fieldCode == u"T")
        return label(L("Text"), Mode::PlainText,
                     given == u"account-key" || given == u"credential" || given.contains(u"password"));
    if (fieldCode == u"E")
        return label(L("Email"), Mode::Email);
    if (fieldCode == u"U")
        return label(L("Website"), Mode::URL);
    if (fieldCode == u"N")
        return label(L("Number"), Mode::Number);
    if (fieldCode == u"P")
        return label(L("Password"), Mode::Password, true);
    if (fieldCode == u"A")
        return label(L("Note"), Mode::Note);
    if (fieldCode == u"TEL")
        return label(L("Telephone Number"), Mode::Phone);
    // An unknown code is not an error. Without a name the code itself is the label, so "X" gives a
    // plain text field called "X".
    return label(fieldCode, Mode::PlainText);
}

// Reads one member and decodes it as Document, which must offer a static loadWithData. On an empty
// result error has been filled, either by the archive or from the decoding failure, so callers
// need no second check to tell the two apart.
template <class Document>
std::optional<Document> QKOnePuxImportOperation::loadMember(ZipArchiveReader& archive, const QString& member,
                                                            Error& error) const
{
    std::optional<QByteArray> bytes = archive.read(member, &error, kMaxDocumentSize);
    if (!bytes)
        return std::nullopt;
    json::LoadError failure;
    // The view points into bytes, which lives until this method returns.
    std::optional<Document> document =
        Document::loadWithData(std::string_view(bytes->constData(), bytes->size()), &failure);
    if (!document)
        error = errorForJSONLoadFailure(failure);
    return document;
}

// Returns false with the reason in error, if the caller gave one. Problems with the archive or its
// two JSON members show up before the sink gets its first record.
bool QKOnePuxImportOperation::readInto(ImportSink& sink, Error* error)
{
    Error failure;
    // Captures failure by reference, so it reports whatever the latest step stored there. Call it
    // right after the step that failed.
    const auto fail = [&] {
        if (error)
            *error = failure;
        return false;
    };
    // The limits are taken as they stand now, so setArchiveLimits has an effect only if it is
    // called before the import starts.
    std::unique_ptr<ZipArchiveReader> archive =
        ZipArchiveReader::open(importURL().toLocalFile(), m_limits, &failure);
    if (!archive) {
        QVLog(QStringLiteral("Error reading the 1pux archive: %1").arg(failure.fullText()));
        return fail();
    }
    const auto attributes = loadMember<OnePuxExportAttributes>(*archive, kAttributesMember, failure);
    if (!attributes) {
        QVLog(QStringLiteral("Error decoding the 1pux export.attributes file: %1").arg(failure.fullText()));
        return fail();
    }
    // Any other version, older or newer, is only logged. Decoding goes on, and the import fails
    // only if the data itself cannot be decoded.
    if (attributes->version != kLatestSupportedVersion)
        QVLog(
            QStringLiteral("WARNING: attempting to decode a 1PUX archive with version %1, our latest support "
                           "version is %2")
                .arg(attributes->version)
                .arg(kLatestSupportedVersion));
    const auto data = loadMember<OnePuxExportData>(*archive, kDataMember, failure);
    if (!data) {
        QVLog(QStringLiteral("Error decoding the 1pux export.data file: %1").arg(failure.fullText()));
        return fail();
    }

    // One maximum for all accounts: a maximum per account would let the bar run past its end.
    if (hasDelegate()) {
        size_t itemCount = 0;
        for (const OnePuxAccount& account : data->accounts)
            for (const OnePuxVault& vault : account.vaults)
                itemCount += vault.items.size();
        reportProgressMaximum(float(itemCount));
    }
    // importItem has already filled error when it returns false, so the lambda above is not used
    // here; it would overwrite that reason with its own.
    for (const OnePuxAccount& account : data->accounts)
        for (const OnePuxVault& vault : account.vaults)
            for (const OnePuxItem& item : vault.items)
                if (!importItem(item, *archive, sink, error))
                    return false;
    return true;
}

bool QKOnePuxImportOperation::importItem(const OnePuxItem& item, ZipArchiveReader& archive, ImportSink& sink,
                                         Error* error)
{
    // The category arrives as text, while the table is keyed by number. The same number selects
    // both name and icon, so the two stay in step.
    const int64_t categoryType = textIntegerValue(text(item.categoryUuid));
    ImportRecord record;
    record.category = localizedNameForCategoryType(categoryType);
    record.categoryIcon = iconNameForCategoryType(categoryType);
    record.name = text(item.overview.title);
    record.favorite = item.isFavorite();

    const OnePuxItemDetails& details = item.details;
    // An item without login fields loops over an empty vector. value_or returns a temporary, which
    // the range-based loop keeps alive until it ends.
    for (const OnePuxLoginField& field : details.loginFields.value_or(std::vector<OnePuxLoginField>{}))
        addLoginField(record, field);
    if (details.notesPlain && !details.notesPlain->empty())
        record.addField(withMode(L("Note"), ImportLabelMode::Note), text(*details.notesPlain));
    if (details.sections)
        for (const OnePuxItemSection& section : *details.sections)
            for (const OnePuxSectionField& field : section.fields)
                addSectionField(record, field);
    // Each address becomes its own field, and those without a label share the name "Website".
    if (item.overview.urls)
        for (const OnePuxItemOverviewURL& url : *item.overview.urls) {
            const QString label = url.label ? text(*url.label) : QString();
            record.addField(withMode(label.isEmpty() ? L("Website") : label, ImportLabelMode::URL),
                            text(url.url));
        }
    // All tags go into one field, separated by spaces: "work" and "home" become "work home". An
    // item without tags gets no field.
    if (item.overview.tags && !item.overview.tags->empty()) {
        QStringList tags;
        for (const std::string& tag : *item.overview.tags)
            tags << text(tag);
        record.addField(withMode(L("Tags"), ImportLabelMode::PlainText), tags.join(u' '));
    }
    // Must come before the record is handed over, since the file is stored in the record itself. A
    // document that is merely left out still returns true, and the item is imported without it.
    if (details.documentAttributes)
        if (!attachDocument(*details.documentAttributes, archive, record, error))
            return false;

    sink.addRecord(record);
    reportIncrement(1);
    return true;
}

// Returns false only for errors that should end the whole import. The read reports into a local
// failure, so a document that is skipped leaves the caller's error untouched.
bool QKOnePuxImportOperation::attachDocument(const OnePuxDocumentAttributes& document,
                                             ZipArchiveReader& archive, ImportRecord& record, Error* error)
{
    // Looked up as a member name only, so the names in the document can never reach a file
    // outside the archive.
    const QString fileName = text(document.fileName);
    // The id comes before the name, joined by two underscores: id "ab12" and name "scan.pdf" give
    // "files/ab12__scan.pdf". Both go into a single arg call, so a "%2" within the id is not taken
    // for a placeholder.
    const QString member = QStringLiteral("files/%1__%2").arg(text(document.documentId), fileName);
    Error failure;
    std::optional<QByteArray> bytes = archive.read(member, &failure, kMaxAttachmentSize);
    if (bytes) {
        // Stored under the plain file name, without the folder and id that were needed to find it.
        record.attachments.push_back({fileName, *bytes});
        return true;
    }
    // Only these two codes concern one document alone. The log gets the technical reason, while
    // the note for the user names the file and its item.
    switch (failure.code()) {
    case ZipArchiveMissingMember:
        QVLog(QStringLiteral("Unable to access attached file in archive at %1, error: %2")
                  .arg(member, failure.fullText()));
        noteLeftOutAttachment(
            L("%1 of %2: not in the archive").arg(fileName, record.name.value_or(QString())));
        return true;
    case ZipArchiveMemberTooLarge:
        QVLog(QStringLiteral("Warning, skipping import of file %1, file is too large, size: more than %2")
                  .arg(fileName)
                  .arg(kMaxAttachmentSize));
        noteLeftOutAttachment(L("%1 of %2: too large").arg(fileName, record.name.value_or(QString())));
        return true;
    default:
        // A damaged archive, or one inflating past its bounds, ends the import.
        if (error)
            *error = failure;
        return false;
    }
}

} // namespace rr

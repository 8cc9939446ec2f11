/*
 * Turns CSV rows into records by header name, so the order of columns does not matter to a cell's
 * role. beginReading announces the fixed labels and readHeader keeps the header; readRow then
 * looks up the header of each filled cell and dispatches on it. The "extra" cell may hold a plain
 * note or a structured one with "key:value" lines, which fieldsOfNote takes apart into separate
 * fields.
 */
#include "importexport/QVLastPassImportOperation.h"

#include "importexport/CSVText.h"
#include "platform/foundation/Localization.h"

#include <QHash>

namespace rr {

namespace {

enum class Column { Url, Username, Password, Totp, Extra, Name, Grouping, Fav, Other };

// The match is case-sensitive; an unknown header gives Other, and its cells become fields named
// after that header.
Column columnNamed(const QString& header)
{
    static const QHash<QString, Column> columns = {
        {QStringLiteral("url"), Column::Url},           {QStringLiteral("username"), Column::Username},
        {QStringLiteral("password"), Column::Password}, {QStringLiteral("totp"), Column::Totp},
        {QStringLiteral("extra"), Column::Extra},       {QStringLiteral("name"), Column::Name},
        {QStringLiteral("grouping"), Column::Grouping}, {QStringLiteral("fav"), Column::Fav},
    };
    return columns.value(header, Column::Other);
}

// A URL cell with this exact value marks a secure note and is not stored as a website.
const QString kSecureNoteURL = QStringLiteral("http://sn");
const QString kNoteTypeKey = QStringLiteral("NoteType");
const QString kNotesKey = QStringLiteral("Notes");
const QString kLanguageKey = QStringLiteral("Language");

} // namespace

QVLastPassImportOperation::QVLastPassImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL)),
      m_loginLabel(ImportLabel::withMode(L("Username"), ImportLabelMode::Email)),
      m_passwordLabel(ImportLabel::named(L("Password"))), m_websiteLabel(ImportLabel::named(L("Website"))),
      m_noteLabel(ImportLabel::named(L("Note"))), m_totpLabel(ImportLabel::named(L("2-Step Code")))
{
}

QString QVLastPassImportOperation::operationName() const
{
    return L("Import LastPass CSV");
}

QString QVLastPassImportOperation::unreadableFileDescription() const
{
    return L("Unable to process LastPass CSV");
}

void QVLastPassImportOperation::beginReading(ImportSink& sink)
{
    for (const ImportLabel* label :
         {&m_loginLabel, &m_passwordLabel, &m_websiteLabel, &m_noteLabel, &m_totpLabel})
        sink.ensureLabel(*label);
}

void QVLastPassImportOperation::readHeader(const QStringList& header, ImportSink&)
{
    m_headerArray = header;
    reportIncrement(1);
}

void QVLastPassImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    ImportRecord record;
    std::optional<QString> category;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QString& cell = row[i];
        // Empty cells are skipped before the dispatch, so an empty "grouping" leaves the category
        // unset and the row ends up under "Untitled".
        if (cell.isEmpty())
            continue;
        // value() gives an empty header for cells beyond the header row; they are kept as fields
        // with an empty label name.
        const QString header = m_headerArray.value(i);
        switch (columnNamed(header)) {
        case Column::Url:
            if (cell != kSecureNoteURL)
                record.addField(m_websiteLabel, cell);
            break;
        case Column::Username:
            record.addField(m_loginLabel, cell);
            break;
        case Column::Password:
            record.addField(m_passwordLabel, cell);
            break;
        case Column::Totp:
            record.addField(m_totpLabel, cell);
            break;
        case Column::Extra:
            for (ImportField& field : fieldsOfNote(cell))
                record.fields.push_back(std::move(field));
            break;
        case Column::Name:
            record.name = cell;
            break;
        case Column::Grouping:
            category = cell;
            break;
        case Column::Fav:
            if (textIntegerValue(cell) != 0)
                record.favorite = true;
            break;
        case Column::Other:
            record.addField(ImportLabel::named(header), cell);
            break;
        }
    }
    record.category = category.value_or(L("Untitled"));
    save(sink, record);
}

// Returns the whole text as a single note field unless the first line's key is NoteType. A
// structured note may also give no fields at all, when none of its keys has a value.
std::vector<ImportField> QVLastPassImportOperation::fieldsOfNote(const QString& text) const
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // split() returns at least one element, so first() is valid even for empty text. The
    // unstructured case returns the original text, with its carriage returns, not the trimmed
    // lines.
    if (lines.first().section(u':', 0, 0) != kNoteTypeKey)
        return {{m_noteLabel, text}};

    std::vector<ImportField> fields;
    bool lastLineMadeField = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            // A value that runs over several lines: the later lines have no key of their own.
            if (!line.isEmpty() && lastLineMadeField)
                fields.back().value += u'\n' + line;
            continue;
        }
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 1);
        // Cleared for every line with a key, so that a keyless line after a skipped or empty one
        // is not glued to an older field.
        lastLineMadeField = false;
        if (key == kLanguageKey)
            continue;
        // Notes take all remaining lines, even those with a colon: "Notes:first", an empty line
        // and "a:b" give "first" and "a:b" on two lines. The loop ends here because nothing is
        // left to read as keys.
        if (key == kNotesKey) {
            QString notes = value;
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                if (!lines[j].isEmpty())
                    notes += u'\n' + lines[j];
            }
            if (!notes.isEmpty())
                fields.push_back({ImportLabel::withMode(kNotesKey, ImportLabelMode::Note), notes});
            break;
        }
        if (!value.isEmpty()) {
            fields.push_back({ImportLabel::named(key), value});
            lastLineMadeField = true;
        }
    }
    return fields;
}

} // namespace rr

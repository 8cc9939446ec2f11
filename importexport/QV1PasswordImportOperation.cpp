/*
 * Turns a CSV with named columns into records, finding the role of a column by its header text and
 * not by its position. readHeader has to run before the first row: it notes the title, category
 * and excluded columns and fills m_labels. readRow then walks the cells of a row and pairs them
 * with those labels by index. A header without a title column, or a row that does not fit the
 * header, throws and so ends the import.
 */
#include "importexport/QV1PasswordImportOperation.h"

#include "importexport/ImportServiceError.h"
#include "platform/foundation/Localization.h"

namespace rr {

namespace {

bool equalsIgnoringCase(const QString& text, const char16_t* name)
{
    return text.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

// Matching is case-sensitive except for "url": "URL" gives the Website label, while "username"
// falls through to a plain text label named "username". Both one-time password headers lead to the
// same label name.
ImportLabel labelForHeader(const QString& header)
{
    using Mode = ImportLabelMode;
    if (header == u"Username")
        return ImportLabel::withMode(L("Username"), Mode::PlainText);
    if (header == u"Password")
        return ImportLabel::withMode(L("Password"), Mode::Password, true);
    if (equalsIgnoringCase(header, u"url"))
        return ImportLabel::withMode(L("Website"), Mode::URL);
    if (header == u"OTPAuth" || header == u"First One-time Password")
        return ImportLabel::withMode(L("2-Step Code"), Mode::TOTP);
    if (header == u"Tags")
        return ImportLabel::withMode(L("Tags"), Mode::PlainText);
    if (header == u"Notes")
        return ImportLabel::withMode(L("Note"), Mode::Note);
    if (header.isEmpty())
        return ImportLabel::withMode(L("Untitled"), Mode::PlainText);
    return ImportLabel::withMode(header, Mode::PlainText);
}

// The key is the raw header text, not the name of the label it maps to. Filling and lookup both go
// through here, so an empty header finds its label again; several empty headers share one entry.
QString labelKey(const QString& header)
{
    return header.isEmpty() ? L("Untitled") : header;
}

} // namespace

QV1PasswordImportOperation::QV1PasswordImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL))
{
}

QString QV1PasswordImportOperation::operationName() const
{
    return L("Import 1Password CSV");
}

void QV1PasswordImportOperation::readHeader(const QStringList& header, ImportSink& sink)
{
    m_headerRow = header;
    // Drops what an earlier header left behind; -1 stands for "no such column". If a header name
    // occurs twice, the later index wins.
    m_entryColumnIndex = m_categoryColumnIndex = -1;
    m_columnsToExclude.clear();
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (equalsIgnoringCase(header[i], u"Title"))
            m_entryColumnIndex = i;
        else if (equalsIgnoringCase(header[i], u"Type"))
            m_categoryColumnIndex = i;
        else if (equalsIgnoringCase(header[i], u"Favorite") || equalsIgnoringCase(header[i], u"Archived"))
            m_columnsToExclude.insert(i);
    }
    if (m_entryColumnIndex < 0)
        throw ISDataFormatException(L("Header row missing a column named Title"));

    // A second pass, because the title or category column may stand to the right of others: labels
    // can be given out once all the special indexes are known.
    m_labels.clear();
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (i == m_entryColumnIndex || i == m_categoryColumnIndex || m_columnsToExclude.contains(i))
            continue;
        const ImportLabel label = labelForHeader(header[i]);
        m_labels.insert(labelKey(header[i]), label);
        sink.ensureLabel(label);
    }
    reportIncrement(1);
}

void QV1PasswordImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    // With the title at index 2, a row of two cells fails here (2 >= 2). A title cell that is
    // present but empty passes and gives an empty name.
    if (m_entryColumnIndex >= row.size())
        // Not a format fault of the file as a whole: reported as an unexpected error, as a row
        // that is too long is.
        throw NamedException(QStringLiteral("QV1PasswordImportExceptionMissingTitle"),
                             L("Row %1 has no value in the Title column").arg(currentRowNumber()));
    // Also keeps m_headerRow[i] below within bounds. A shorter row is accepted and yields fewer
    // fields.
    if (row.size() > m_headerRow.size())
        throw NamedException(QStringLiteral("QV1PasswordImportExceptionInvalidColumnCount"),
                             L("Invalid number of columns at row %1. Expected maximum of %2 columns (to "
                               "match header columns).")
                                 .arg(currentRowNumber())
                                 .arg(m_headerRow.size()));
    ImportRecord record;
    record.name = row[m_entryColumnIndex];
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i == m_entryColumnIndex || i == m_categoryColumnIndex || m_columnsToExclude.contains(i) ||
            row[i].isEmpty())
            continue;
        record.addField(m_labels.value(labelKey(m_headerRow[i])), row[i]);
    }
    // The fallback category is for files without a category column and for rows that end before
    // it; an empty category cell is passed on as it is.
    const bool rowHasCategory = m_categoryColumnIndex >= 0 && m_categoryColumnIndex < row.size();
    record.category = rowHasCategory ? row[m_categoryColumnIndex] : QStringLiteral("1Password Import");
    save(sink, record);
}

} // namespace rr

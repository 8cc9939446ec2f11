/*
 * Turns a CSV with named columns into import records. The header is read first: it locates the
 * fixed columns and makes each remaining column a label, and the rows are then interpreted by
 * those positions. A row becomes either a note or an entry with label fields, and goes to the sink
 * through save(). Splitting a cell into several values happens only in the application's own
 * layout.
 */
#include "importexport/ImportOperation.h"

#include "frameworks/CoreRurureru/IconManifest.h"
#include "importexport/CSVText.h"
#include "importexport/ImportServiceError.h"
#include "platform/foundation/Localization.h"

namespace rr {

const QString CSVEntryColumn = QStringLiteral("Entry");
const QString CSVEntryIconColumn = QStringLiteral("Entry Icon");
const QString CSVCategoryColumn = QStringLiteral("Category");
const QString CSVCategoryIconColumn = QStringLiteral("Category Icon");
const QString CSVFavoriteColumn = QStringLiteral("Favorite");
const QString CSVNoteEntryColumn = QStringLiteral("Note Entry");

ImportOperation::ImportOperation(QUrl fileURL) : CSVImportOperation(std::move(fileURL)) {}

QString ImportOperation::operationName() const
{
    return m_useRurureruCSV ? L("Import Rurureru CSV") : L("Import CSV");
}

void ImportOperation::prepare()
{
    // A list given through setIcons takes precedence over the manifest.
    if (!m_icons)
        m_icons = loadIconManifest();
    CSVImportOperation::prepare();
}

void ImportOperation::readHeader(const QStringList& header, ImportSink& sink)
{
    m_headerSize = header.size();
    m_entryColumnIndex = m_categoryColumnIndex = m_noteEntryColumnIndex = -1;
    m_entryIconColumnIndex = m_categoryIconColumnIndex = m_favoriteColumnIndex = -1;
    // Holds references, so assigning index sets the member itself, and comparing the address of
    // name below identifies the constant it was built from. A copied name would break that
    // comparison.
    struct Fixed {
        const QString& name;
        qsizetype& index;
    };
    const Fixed fixed[] = {
        {CSVEntryColumn, m_entryColumnIndex},       {CSVEntryIconColumn, m_entryIconColumnIndex},
        {CSVCategoryColumn, m_categoryColumnIndex}, {CSVCategoryIconColumn, m_categoryIconColumnIndex},
        {CSVFavoriteColumn, m_favoriteColumnIndex}, {CSVNoteEntryColumn, m_noteEntryColumnIndex},
    };
    for (qsizetype i = 0; i < header.size(); ++i) {
        for (const Fixed& column : fixed) {
            if (header[i] != column.name)
                continue;
            // The writer puts label columns before the note column, so a label named "Note Entry"
            // comes first and the later column is the notes; the other fixed columns lead the
            // header, so a label of their name comes later and must not take their place.
            if (column.index < 0 || &column.name == &CSVNoteEntryColumn)
                column.index = i;
        }
    }
    if (m_categoryColumnIndex < 0)
        throw ISDataFormatException(L("Header row must contain a column named Category"));
    if (m_entryColumnIndex < 0)
        throw ISDataFormatException(L("Header row must contain a column named Entry"));

    // Labels are requested only after both required columns were found, so a rejected header
    // creates none. A repeated fixed name also ends up here: in "Entry, Category, Entry" column 0
    // holds the entry name and column 2 becomes a label called "Entry".
    m_labels.clear();
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (isFixedColumn(i))
            continue;
        m_labels.insert(i, ImportLabel::named(header[i]));
        sink.ensureLabel(m_labels[i]);
    }
    reportIncrement(1);
}

bool ImportOperation::isFixedColumn(qsizetype index) const
{
    // An absent column holds -1, which no real column index equals.
    return index == m_entryColumnIndex || index == m_categoryColumnIndex || index == m_noteEntryColumnIndex ||
           index == m_entryIconColumnIndex || index == m_categoryIconColumnIndex ||
           index == m_favoriteColumnIndex;
}

std::optional<QString> ImportOperation::listedIcon(const QStringList& row, qsizetype column) const
{
    // An icon name the list lacks is dropped without an error, and the record is imported without
    // it.
    if (column < 0 || !m_icons || !m_icons->contains(row.value(column)))
        return std::nullopt;
    return row.value(column);
}

void ImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    // Equal widths guarantee that every column that is not fixed has its label in m_labels. A
    // shorter or longer row stops the import: with five header columns, a four-cell row 2 is
    // reported with those numbers.
    if (row.size() != m_headerSize)
        throw ISDataFormatException(L("The header row has %1 columns, but row %2 has %3, unable to proceed")
                                        .arg(m_headerSize)
                                        .arg(currentRowNumber())
                                        .arg(row.size()));
    ImportRecord record;
    const QString noteText = m_noteEntryColumnIndex >= 0 ? row.value(m_noteEntryColumnIndex) : QString();
    // Any text in the note column makes the whole row a note: its entry name and label cells are
    // then not read, while icon, category and favorite below still apply.
    if (!noteText.isEmpty()) {
        record.kind = ImportRecord::Kind::Note;
        record.nameFromNoteTitle = true;
        record.addNoteText(noteText);
    } else {
        record.name = row.value(m_entryColumnIndex);
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString& cell = row[i];
            // Empty cells add no field, so an entry carries only the labels it has a value for.
            if (isFixedColumn(i) || cell.isEmpty())
                continue;
            // In the own layout the cell "x|y" adds two fields with the same label; in plain CSV
            // it stays one value with the "|" in it.
            const QStringList values =
                m_useRurureruCSV && cell.contains(u'|') ? splitInnerFields(cell) : QStringList{cell};
            for (const QString& value : values)
                record.addField(m_labels[i], value);
        }
    }
    record.icon = listedIcon(row, m_entryIconColumnIndex);
    record.category = row.value(m_categoryColumnIndex);
    record.categoryIcon = listedIcon(row, m_categoryIconColumnIndex);
    // Without the column the flag stays unset and the data model's default applies; with it, an
    // empty cell means an explicit no.
    if (m_favoriteColumnIndex >= 0)
        record.favorite = textBoolValue(row.value(m_favoriteColumnIndex));
    save(sink, record);
}

} // namespace rr

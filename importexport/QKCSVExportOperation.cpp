#include "importexport/QKCSVExportOperation.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "importexport/CSVText.h"
#include "importexport/ExportFile.h"
#include "importexport/ImportOperation.h"
#include "platform/foundation/Localization.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

namespace rr {

namespace {

constexpr qsizetype kEntriesPerLoad = 256; // fields are read for this many records at a time

QString labelName(const DMTypePtr& type)
{
    // Named here only: the shared label objects keep their (empty) names.
    return !type || type->name().isEmpty() ? L("Untitled") : type->name();
}

QString cell(const QString& text)
{
    return stringByEscapingForCSV(text);
}

} // namespace

void QKCSVExportOperation::main()
{
    reportStarted();
    writeAndReport([this] { writeFile(); }, {}, statisticsAction());
}

QStringList QKCSVExportOperation::labelColumns() const
{
    QStringList names;
    for (const DMTypePtr& type : DMType::getTypesAlphabeticalSort())
        names << labelName(type);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

void QKCSVExportOperation::writeFile()
{
    const QList<DMEntryPtr> records = recordsToExport();
    const QStringList labels = labelColumns();

    ExportFile file(exportURL().toLocalFile());
    QStringList header{cell(CSVEntryColumn), cell(CSVEntryIconColumn), cell(CSVCategoryColumn),
                       cell(CSVCategoryIconColumn), cell(CSVFavoriteColumn)};
    for (const QString& name : labels)
        header << cell(name);
    header << CSVNoteEntryColumn;
    file.write(header.join(u',').toUtf8() + '\n');

    for (qsizetype first = 0; first < records.size(); first += kEntriesPerLoad) {
        const QList<DMEntryPtr> chunk = records.mid(first, kEntriesPerLoad);
        DMEntry::loadAssociations(chunk);
        for (const DMEntryPtr& entry : chunk)
            file.write(line(*entry, labels));
    }
    file.commit();
}

QByteArray QKCSVExportOperation::line(DMEntry& entry, const QStringList& labelColumns) const
{
    // The values of each column, in field order. A label named like the note column keeps a
    // column of its own.
    QHash<QString, QStringList> labelValues;
    QStringList noteValues;
    for (const DMFieldPtr& field : entry.fields()) {
        QStringList& column = entry.isNote() ? noteValues : labelValues[labelName(field->type())];
        QString value = field->value();
        // The note column is never split when read back, so "|" stays as it is there.
        if (m_skeinCSV && !entry.isNote())
            value = stringByEscapingInnerFieldSeparator(value);
        // An empty first value gives way to the next one; every other value is kept, also one
        // of only spaces.
        if (column.isEmpty() || (column.size() == 1 && column.first().isEmpty()))
            column = QStringList{value};
        else if (!value.isEmpty())
            column << value;
    }
    const QString separator = m_skeinCSV ? QStringLiteral("|") : QStringLiteral("\n");

    const DMCategoryPtr category = entry.category();
    QStringList cells{cell(entry.name()), cell(entry.image()), category ? cell(category->name()) : QString(),
                      category ? cell(category->image()) : QString(),
                      entry.is_favorite() ? QStringLiteral("1") : QStringLiteral("0")};
    for (const QString& name : labelColumns)
        cells << cell(labelValues.value(name).join(separator));
    cells << cell(noteValues.join(separator));
    return cells.join(u',').toUtf8() + '\n';
}

} // namespace rr

/*
 * Writes entries as plain text, one block each, into a single file that is committed only after
 * the last block. Favourites and selections come from recordsToExport; the whole vault is read
 * page by page in the order that function also uses. Either way associations are loaded before
 * block runs, because it reads the category and the fields.
 */
#include "importexport/QKPlainTextExportOperation.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "importexport/ExportFile.h"
#include "platform/foundation/Localization.h"

namespace rr {

void QKPlainTextExportOperation::main()
{
    reportStarted();
    writeAndReport([this] { writeFile(); }, QStringLiteral("QKPlainTextExportedException"),
                   statisticsAction());
}

void QKPlainTextExportOperation::writeFile()
{
    ExportFile file(exportURL().toLocalFile());
    if (type() == ExportFavorites || type() == ExportSelectedEntries) {
        const QList<DMEntryPtr> records = recordsToExport();
        for (const DMEntryPtr& entry : records) {
            entry->loadAssociations();
            file.write(block(*entry));
        }
    } else {
        // A page at a time, so that only a page of records is held; the key breaks ties between
        // equal names, so that no record is skipped or repeated between pages.
        for (int offset = 0;; offset += kEntriesPerPage) {
            const QList<DMEntryPtr> page = DMEntry::getEntriesWithSQL(
                QStringLiteral("SELECT %1 ORDER BY UPPER(c.name), UPPER(e.name), e.id LIMIT %2 OFFSET %3;")
                    .arg(DMEntry::DMEntrySelect())
                    .arg(kEntriesPerPage)
                    .arg(offset));
            DMEntry::loadAssociations(page);
            for (const DMEntryPtr& entry : page)
                file.write(block(*entry));
            // A short page is the last one. When the count is an exact multiple of the page size,
            // one more query returns an empty page and ends the loop.
            if (page.size() < kEntriesPerPage)
                break;
        }
    }
    file.commit();
}

QByteArray QKPlainTextExportOperation::block(const DMEntry& entry)
{
    const DMCategoryPtr category = entry.category();
    const QString entryName = entry.name().isEmpty() ? L("Unnamed Entry") : entry.name();
    // || binds tighter than ?:, so a missing category takes the fallback name and is never
    // dereferenced.
    const QString categoryName =
        !category || category->name().isEmpty() ? L("Unnamed Category") : category->name();
    QString text = QString(40, u'-') + u'\n';
    text += L("Entry: %1\nCategory: %2\n").arg(entryName, categoryName);
    for (const DMFieldPtr& field : entry.fields()) {
        const DMTypePtr label = field->type();
        QString name = label ? label->name() : QString();
        if (name.isEmpty())
            name = entry.isNote() ? L("Note") : L("Unnamed Field");
        const QString value = field->value().isEmpty() ? L("Blank Field") : field->value();
        // The two-argument arg fills both places in one pass, so a label or value holding %1 or %2
        // is written as it is.
        text += L("%1: %2\n").arg(name, value);
    }
    text += u'\n';
    return text.toUtf8();
}

} // namespace rr

/*
 * Builds a real encrypted database for one test and prints its content as sorted lines. The
 * constructor creates the database, whose creation callback installs the schema and initial data,
 * and then hands the manager to the data model, through which the listing methods read. The
 * destructor undoes this in reverse order.
 */
#include "tests/importexport/TestVault.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

namespace rr::test {

TestVault::TestVault(Labels labels) : m_labels(labels)
{
    m_manager.setDatabasePath(path(QStringLiteral("skein.db")));
    veildb::testing::allowCheapKeyDerivation(); // tests need no strong key
    m_manager.setKdfIterations(1000);
    // The delegate has to be in place before the database is created, since its callback is what
    // installs the schema.
    m_manager.setDelegate(this);
    if (Error error;
        !m_manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8("correct horse"), &error))
        qFatal("cannot create the test vault: %s", qPrintable(error.fullText()));
    // The type query below goes through the data model, which therefore needs its manager first.
    DataModel::setManager(&m_manager);
    if (m_labels == Labels::None) {
        for (const DMTypePtr& type : DMType::getTypes())
            type->destroy();
    }
}

TestVault::~TestVault()
{
    // Detaching comes before closing, so the data model does not keep pointing at a closed
    // manager.
    DataModel::setManager(nullptr);
    m_manager.reallyCloseDatabase();
}

void TestVault::didCreateDatabase(VeilDBManager& manager)
{
    SkeinSchemaManager schema(manager);
    schema.migrate();
    schema.installInitialData(); // the label modes, and labels that Labels::None takes away again
}

QStringList TestVault::entries() const
{
    QStringList lines;
    // The id breaks ties between entries of equal category and name, which keeps the order of
    // lines repeatable.
    const QList<DMEntryPtr> all = DMEntry::getEntriesWithSQL(
        QStringLiteral("SELECT %1 ORDER BY c.name, e.name, e.id;").arg(DMEntry::DMEntrySelect()));
    DMEntry::loadAssociations(all);
    for (const DMEntryPtr& entry : all) {
        QString line = entry->isNote() ? QStringLiteral("note ") : QStringLiteral("entry ");
        line += '"' + entry->name() + "\" [" + (entry->category() ? entry->category()->name() : "-") + ']';
        if (!entry->image().isEmpty())
            line += " icon=" + entry->image();
        if (entry->is_favorite())
            line += " fav";
        QStringList fields;
        for (const DMFieldPtr& field : entry->fields()) {
            const DMTypePtr type = field->type();
            QString value = field->value();
            value.replace(u'\n', QStringLiteral("\\n"));
            // All four texts go into one arg call, which replaces the markers in a single pass.
            // With chained calls, a value or name containing %1 would itself be substituted.
            fields << QStringLiteral("%1{%2%3}=%4")
                          .arg(type->name(), type->mode(), type->is_masked() ? ",masked" : "", value);
        }
        if (!fields.isEmpty())
            line += ": " + fields.join(QStringLiteral("; "));
        lines << line;
    }
    return lines;
}

QStringList TestVault::categories() const
{
    QStringList lines;
    for (const DMCategoryPtr& category : DMCategory::getCategories())
        lines << "category " + category->name() +
                     (category->image().isEmpty() ? "" : " icon=" + category->image());
    lines.sort();
    return lines;
}

QStringList TestVault::labels() const
{
    QStringList lines;
    for (const DMTypePtr& type : DMType::getTypesAlphabeticalSort())
        lines << QStringLiteral("label %1{%2%3}")
                     .arg(type->name(), type->mode(), type->is_masked() ? ",masked" : "");
    return lines;
}

} // namespace rr::test

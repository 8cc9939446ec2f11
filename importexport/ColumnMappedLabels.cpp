/*
 * Builds the label set for importers with a fixed column layout, differing only in how the login
 * label is looked up, and checks their header width. ensureAll passes the labels to the sink in a
 * fixed order, login first.
 */
#include "importexport/ColumnMappedLabels.h"

#include "importexport/ImportServiceError.h"
#include "platform/foundation/Localization.h"

namespace rr {

namespace {
ColumnMappedLabels withLogin(ImportLabel login)
{
    return {std::move(login), ImportLabel::named(L("Password")), ImportLabel::named(L("Website")),
            ImportLabel::named(L("Note"))};
}
} // namespace

ColumnMappedLabels ColumnMappedLabels::withEmailLogin(const QString& loginName)
{
    // Found or created with the e-mail mode and unmasked, whereas a named login leaves the mode to
    // the data model.
    return withLogin(ImportLabel::withMode(loginName, ImportLabelMode::Email, false));
}

ColumnMappedLabels ColumnMappedLabels::withNamedLogin(const QString& loginName)
{
    return withLogin(ImportLabel::named(loginName));
}

void ColumnMappedLabels::ensureAll(ImportSink& sink) const
{
    for (const ImportLabel* label : {&login, &password, &website, &note})
        sink.ensureLabel(*label);
}

// Only the number of cells is compared; their names and order are not checked here.
void requireHeaderColumns(const QStringList& header, qsizetype expected)
{
    if (header.size() != expected)
        throw ISDataFormatException(
            L("Header row should have %1 columns not %2").arg(expected).arg(header.size()));
}

} // namespace rr

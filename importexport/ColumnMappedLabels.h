#pragma once

#include "importexport/ImportRecord.h"
#include "importexport/ImportSink.h"

namespace rr {

// The stock labels the column-mapped importers fill: a login label of their own, then
// "Password", "Website" and "Note" by name.
struct ColumnMappedLabels {
    ImportLabel login;
    ImportLabel password;
    ImportLabel website;
    ImportLabel note;

    // login: found or made as an e-mail label.
    static ColumnMappedLabels withEmailLogin(const QString& loginName);
    static ColumnMappedLabels withNamedLogin(const QString& loginName);
    void ensureAll(ImportSink& sink) const;
};

// Throws the format error of a header whose cell count is not the expected one.
void requireHeaderColumns(const QStringList& header, qsizetype expected);

} // namespace rr

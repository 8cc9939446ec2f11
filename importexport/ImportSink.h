#pragma once

#include "importexport/ImportRecord.h"

namespace rr {

// Where importers put what they read: in the application, the vault (VaultImportWriter), in one
// transaction; in tests, a collector. Every call may throw; the import then rolls back.
class ImportSink {
  public:
    virtual ~ImportSink() = default;
    virtual void beginImport() = 0;
    virtual void commitImport() = 0;
    virtual void rollbackImport() = 0;
    virtual bool isImporting() const = 0;

    // Categories and labels an importer makes even when no record uses them.
    virtual void ensureCategory(const QString& name) = 0;
    virtual void ensureLabel(const ImportLabel& label) = 0;
    // Saved at once, inside the import's transaction.
    virtual void addRecord(const ImportRecord& record) = 0;
};

} // namespace rr

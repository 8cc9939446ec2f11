#pragma once

#include "importexport/ImportSink.h"

#include <QHash>
#include <QSet>
#include <memory>

namespace rr {

class VeilDBManager;
class DMCategory;
class DMType;

// Puts import records into the vault through the data model, all inside one transaction of the
// calling thread: a rollback takes back every entry, category and label the import made.
class VaultImportWriter : public ImportSink {
  public:
    explicit VaultImportWriter(VeilDBManager& manager);
    ~VaultImportWriter() override;

    void beginImport() override;
    void commitImport() override;
    void rollbackImport() override;
    bool isImporting() const override;

    void ensureCategory(const QString& name) override;
    void ensureLabel(const ImportLabel& label) override;
    void addRecord(const ImportRecord& record) override;

  private:
    std::shared_ptr<DMCategory> category(const QString& name);
    bool mayChangeIcon(const DMCategory& category) const;
    std::shared_ptr<DMType> label(const ImportLabel& label);
    std::shared_ptr<DMType> noteLabel();
    void forgetCaches();

    VeilDBManager& m_manager;
    // Found or made once per import, so that a new label is never made twice.
    QHash<QString, std::shared_ptr<DMCategory>> m_categories;
    QSet<QString> m_madeCategories; // keys
    QHash<QString, std::shared_ptr<DMType>> m_labels;
    std::shared_ptr<DMType> m_noteLabel;
};

} // namespace rr

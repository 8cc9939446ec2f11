#pragma once

#include "importexport/QVImportOperation.h"
#include "importexport/json/PasswordBossExport.h"

#include <QHash>

namespace rr {

// A PasswordBoss JSON export: folders become categories named by their path ("Finance/Banks"),
// and each item's identifier keys become the labels of its fields.
class QKPasswordBossImportOperation : public QVImportOperation {
  public:
    explicit QKPasswordBossImportOperation(QUrl importURL);
    QString operationName() const override;
    // This import posts no statistics action.
    int statisticsAction() const override { return 0; }

    // Folder identifier -> path, from the root down; raises on an unknown parent or a cycle.
    static QHash<QString, QString> folderPaths(const std::vector<PasswordBossFolder>& folders);

  private:
    bool readInto(ImportSink& sink, Error* error) override;
    ImportRecord recordForItem(const PasswordBossItem& item, const QHash<QString, QString>& paths) const;
};

} // namespace rr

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

    // Bounds on what a file may ask of the folder pass (real exports stay far below them).
    static constexpr int kMaxFolderDepth = 64;
    static constexpr qsizetype kMaxFolderNameLength = 1024;
    static constexpr qsizetype kMaxFolderPathsLength = 16 * 1024 * 1024;

    // Folder identifier -> path, from the root down; a loop in the parents ends the path where it
    // closes. Raises on an unknown parent, a folder nested deeper than kMaxFolderDepth, a name
    // longer than kMaxFolderNameLength or paths longer than kMaxFolderPathsLength together.
    static QHash<QString, QString> folderPaths(const std::vector<PasswordBossFolder>& folders);

  private:
    bool readInto(ImportSink& sink, Error* error) override;
    ImportRecord recordForItem(const PasswordBossItem& item, const QHash<QString, QString>& paths) const;
};

} // namespace rr

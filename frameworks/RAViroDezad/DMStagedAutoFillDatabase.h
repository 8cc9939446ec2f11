#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QString>

namespace rr {

class VeilDBManager;

// The staging database: web sites the AutoFill extension adds to entries, kept in a second
// encrypted file beside the vault (same master password) until the application merges them.
inline const QString DMStagedAutoFillWebsitesDbName = QStringLiteral("StagedAutoFillWebsites.db");

class DMStagedAutoFillDatabase {
public:
    // The staged file beside the manager's vault file.
    static QString path(const VeilDBManager& manager);
    // The name it is attached under: the file name up to its first ".".
    static QString schemaName();

    // Extension side: stages one field (entry key, label key, value); the file is made when missing.
    static void stageField(VeilDBManager& manager, const QString& entryKey, const QString& typeKey,
                           const QString& value);
    // Whether a field staged for the entry contains text (matched literally).
    static bool containsValue(VeilDBManager& manager, const QString& entryKey, const QString& text);

    // Application side: adds every staged field to its entry, in one transaction on the
    // manager's queue, and removes the merged rows with it; rows of entries or labels deleted
    // since they were staged are dropped, a value the entry already has is not added twice.
    // The file is removed once empty. Answers the entries that got fields.
    static QList<DMEntryPtr> merge(VeilDBManager& manager);

private:
    class Attached;
};

// "%text%" for LIKE ... ESCAPE '\', with LIKE's own wildcards in text escaped.
QString likeContainsPattern(const QString& text);

} // namespace rr

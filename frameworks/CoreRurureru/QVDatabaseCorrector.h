#pragma once

#include <QString>

namespace rr {

class VeilDBManager;

// Repairs a vault after it was opened, when needed.
//  - OrphanedRecords: rows that belong to an entry that no longer exists (fields, attachments,
//    touch history; left by older versions or an interrupted sync) and can never be shown are
//    removed. Entries and their values are never removed: an entry whose category is gone, or a
//    field whose label is gone, is only reported.
class QVDatabaseCorrector {
  public:
    enum CorrectionType {
        OrphanedRecords = 1,
    };

    static QVDatabaseCorrector& sharedCorrector();

    // Runs the correction on the vault when it finds something to correct, in one transaction.
    // Answers the number of rows removed (0 when nothing was needed or it failed; a failure is
    // logged and leaves the vault as it was).
    int runCorrectionOfTypeIfNeeded(int type);
    int runCorrectionOfTypeIfNeeded(int type, VeilDBManager& manager);
};

} // namespace rr

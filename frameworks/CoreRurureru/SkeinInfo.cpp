#include "frameworks/CoreRurureru/SkeinInfo.h"

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

namespace rr::SkeinInfo {

QVariantMap dictionaryForManager(VeilDBManager& manager)
{
    QVariantMap info{{SkeinInfoKeyDatabaseSize, manager.databaseSize()}};
    // One statement, so the counts belong to one state of the vault. Images are every picture
    // the vault holds: attached to an entry or an image record's own (both are attachments).
    Error error;
    const SQLRows rows =
        manager.rowsFor(QStringLiteral("SELECT (SELECT COUNT(*) FROM categories), "
                                       "(SELECT COUNT(*) FROM entries WHERE type IN (0, 1)), "
                                       "(SELECT COUNT(*) FROM fields), "
                                       "(SELECT COUNT(*) FROM attachments WHERE file_type = ?);"),
                        {int(DMFileAttachmentTypeImage)}, &error);
    if (!error.isNull() || rows.isEmpty())
        return info;
    const SQLRow& counts = rows.first();
    info.insert(SkeinInfoKeyCategoryCount, counts.value(0).toLongLong());
    info.insert(SkeinInfoKeyEntryCount, counts.value(1).toLongLong());
    info.insert(SkeinInfoKeyFieldCount, counts.value(2).toLongLong());
    info.insert(SkeinInfoKeyImageCount, counts.value(3).toLongLong());
    return info;
}

} // namespace rr::SkeinInfo

/*
 * Default answers for a document without its own: categories and the last record's key are read
 * from the vault anew at each call.
 */
#include "mainwindow/LoginDelegate.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/QKSortDescriptor.h"

namespace rr {

QList<DMCategoryPtr> LoginDelegate::loadedCategories() const
{
    QList<DMCategoryPtr> categories = DMCategory::getCategories();
    sortCategoriesByName(categories);
    return categories;
}

QString LoginDelegate::lastEntryGUID()
{
    return veilDBManager().preferenceValue(QStringLiteral("QKSettingLastEntryGUID"));
}

} // namespace rr

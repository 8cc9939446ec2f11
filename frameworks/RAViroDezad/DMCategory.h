#pragma once

#include "frameworks/RAViroDezad/DataModel.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace rr {

class DMCategory;
class DMEntry;
using DMCategoryPtr = std::shared_ptr<DMCategory>;
using DMEntryPtr = std::shared_ptr<DMEntry>;

// A named group of entries with an icon. Destroying a category removes its entries.
class DMCategory : public DataModel {
    Q_OBJECT

  public:
    explicit DMCategory(const QString& key = {});
    static DMCategoryPtr create(const QString& name = {});

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // Icon file name.
    const QString& image() const { return m_image; }
    void setImage(const QString& image);
    const QString& icon() const { return m_image; }
    // The user chose the icon (importers leave such icons alone).
    bool hasCustomIcon() const { return m_customIcon; }
    void setHasCustomIcon(bool custom);

    // The category's entries, once loadAssociations has read them (base values only).
    const QList<DMEntryPtr>& entries() const { return m_entries; }
    void setEntries(const QList<DMEntryPtr>& entries);

    // save() also saves the loaded entries, under this category.
    void saveWithoutAssociations();

    // A copy with a fresh key, holding copies of its entries (the stored ones when they were not
    // loaded).
    DMCategoryPtr copy() const;

    static QList<DMCategoryPtr> getCategories();
    static DMCategoryPtr categoryWithKey(const QString& key);
    // The stored category of that name, or a new one, saved at once.
    static DMCategoryPtr categoryWithName(const QString& name);

    static QString selectColumns(const QString& alias);
    static DMCategoryPtr fromRow(const SQLCursor& row, int first = 0);

  signals:
    void nameChanged(const QString& name);
    void imageChanged(const QString& image);

  protected:
    bool writeChanges() override;
    void didSave() override;
    void deleteRecord() override;
    void didDestroy() override;
    void readBase() override;
    void readAssociations() override;
    QString tableName() const override { return QStringLiteral("categories"); }
    bool applyAttribute(const QString& attribute, const QVariant& value) override;

  private:
    // Observers, then the signal.
    void nameDidChange();
    bool writeOwnRow();
    void assign(const SQLCursor& row, int first);

    QString m_name;
    QString m_image;
    bool m_customIcon = false;
    QList<DMEntryPtr> m_entries;
    bool m_savingWithoutAssociations = false;
    // The stored entries a destroy took with the category, for its announcement.
    QStringList m_destroyedEntryKeys;
};

} // namespace rr

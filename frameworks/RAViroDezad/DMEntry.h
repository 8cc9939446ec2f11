#pragma once

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DataModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>
#include <memory>

namespace rr {

class DMCategory;
class DMEntry;
class DMFileAttachment;
using DMCategoryPtr = std::shared_ptr<DMCategory>;
using DMEntryPtr = std::shared_ptr<DMEntry>;
using DMFileAttachmentPtr = std::shared_ptr<DMFileAttachment>;

// The kinds of record.
enum DMEntryType : int { DMEntryTypeEntry = 0, DMEntryTypeNote = 1, DMEntryTypeImage = 2 };

// Told about every change to an entry's fields, with the index of the field in the entry.
// change: "old" and "new" values for a value change; "new" true for a field added or relabelled.
class DMEntryFieldValueDelegate {
  public:
    virtual ~DMEntryFieldValueDelegate() = default;
    virtual void fieldValueChanged(DMEntry& entry, DMField& field, int index, const QVariantMap& change) = 0;
    virtual void fieldChanged(DMEntry& entry, DMField& field, int index, const QVariantMap& change) = 0;
};

// A record of the vault: an entry (a named list of fields), a note or an image, in a
// category, with attachments.
//
// Saving stores the entry with its fields and attachments, their order and the fields removed
// from the list. Fields and attachments count only when they were loaded (loadAssociations)
// or the entry is new, so saving an entry of which only the base was read keeps its fields.
// An entry as a picker lists it.
struct DMEntrySummary {
    QString key;
    QString name;
    QString categoryName; // empty without category
    bool is_favorite = false;
};

class DMEntry : public DataModel {
    Q_OBJECT

  public:
    explicit DMEntry(int type = DMEntryTypeEntry, const QString& key = {});
    ~DMEntry() override;
    static DMEntryPtr create(int type = DMEntryTypeEntry);

    int type() const { return m_type; }
    void setType(int type);
    bool isNote() const { return m_type == DMEntryTypeNote; }
    bool isImage() const { return m_type == DMEntryTypeImage; }

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // Icon file name.
    const QString& image() const { return m_image; }
    void setImage(const QString& image);
    bool is_favorite() const { return m_favorite; }
    void setIs_favorite(bool favorite);

    const QString& category_id() const { return m_categoryId; }
    void setCategory_id(const QString& categoryKey);
    // Read with the entry (name and icon); nullptr for an entry without category.
    DMCategoryPtr category() const;
    void setCategory(DMCategoryPtr category);

    // When the entry was last shown (touch history); empty when never.
    const QString& touched_at() const { return m_touchedAt; }
    QDateTime touchedDate() const { return dateFromTimestamp(m_touchedAt); }
    // Records that the entry was shown now.
    void updateTouchedHistory();

    bool hasAttachments() const;

    const QList<DMFieldPtr>& fields() const { return m_fields; }
    void setFields(const QList<DMFieldPtr>& fields);
    void addFieldObject(const DMFieldPtr& field);
    void insertFieldObject(const DMFieldPtr& field, int index);
    void removeFieldObject(const DMFieldPtr& field);
    void removeFieldAtIndex(int index);
    void moveField(int from, int to);
    void replaceFieldAtIndex(int index, const DMFieldPtr& field);
    void setFieldDelegate(DMEntryFieldValueDelegate* delegate) { m_fieldDelegate = delegate; }

    const QList<DMFileAttachmentPtr>& attachments() const { return m_attachments; }
    void addAttachment(const DMFileAttachmentPtr& attachment);
    // At index, clamped to the list (undoing a removal puts it back where it was).
    void insertAttachment(int index, const DMFileAttachmentPtr& attachment);
    void removeAttachment(const DMFileAttachmentPtr& attachment);

    // A note's text field, made when the note has none.
    DMFieldPtr noteField();

    // Index of the first field whose value or label contains text (case-insensitive), or -1.
    int firstIndexMatchOfFieldLikeText(const QString& text);
    QString firstTOTPFieldValue() const;
    // The user name for display: the first e-mail field, or a plain field labelled
    // "Username" or "Login".
    QString firstLoginFieldValue() const;

    // A copy with fresh keys for itself, its fields and attachments (attachment data included).
    DMEntryPtr copy() const;

    // The select list and joins of every entry query: entries "e", categories "c" and the
    // touch history "et". Used as "SELECT " + DMEntrySelect() + " WHERE ...".
    static QString DMEntrySelect();
    static QList<DMEntryPtr> getEntries();
    static QList<DMEntryPtr> getFavorites();
    // The most recently shown entries, newest first.
    static QList<DMEntryPtr> getRecentEntries(int limit = 25);
    // clause follows "WHERE"; it is program text, values go in params.
    static QList<DMEntryPtr> getEntriesWhere(const QString& clause, const QVariantList& params = {});
    static QList<DMEntryPtr> getEntriesWithSQL(const QString& sql, const QVariantList& params = {});
    static int count();
    static DMEntryPtr entryWithKey(const QString& key);
    // A new (unsaved) note holding text, named after its first line.
    static DMEntryPtr entryWithNote(const QString& text);
    // A new, unsaved entry that keeps a cloud account's sign-in: its e-mail address, password and
    // web page, under the service's name.
    static DMEntryPtr entryWithCloudUser(const QString& serviceName, const QString& email,
                                         const QString& password, const QString& website);

    // Entries whose name (withinEntries), field values (fields) or label names (labels)
    // contain text, favourites first, then by name. The text is matched literally.
    // fieldMatches, when given, receives the keys of the found entries with a field value
    // containing text, in the order found.
    static QList<DMEntryPtr> searchEntriesForStringByFavorite(const QString& text, bool withinEntries,
                                                              bool fields, bool labels,
                                                              QStringList* fieldMatches = nullptr);
    // The same search among the entries of those keys only (a search typed further). When
    // fieldCandidates is given, only those of the keys have their field values looked at: the
    // others held no value containing a shorter part of text.
    static QList<DMEntryPtr>
    searchEntriesForStringByFavoriteAmong(const QStringList& keys, const QString& text, bool withinEntries,
                                          bool fields, bool labels,
                                          const QStringList* fieldCandidates = nullptr);
    // For the AutoFill and hot-key pickers: entries only (no notes or images), by name and
    // field values, leaving out entries without fields. Loaded with their fields.
    static QList<DMEntryPtr>
    searchEntriesForStringByFavoriteNoNotesExcludingEmptyEntries(const QString& text);
    // The same search for a list that shows only each entry's row, in no order (the list sorts
    // them as the user's language does): no records are made, so that a search finding
    // thousands stays quick. The entry is read by its key once it is chosen.
    static QList<DMEntrySummary>
    searchEntrySummariesForStringByFavoriteNoNotesExcludingEmptyEntries(const QString& text);
    // The same, where an empty text gives every entry; firstLoginFieldValue is ready on each.
    static QList<DMEntryPtr>
    searchEntriesForStringByFavoriteNoNotesAndReturnFirstLoginFieldValue(const QString& text);

    // Loads fields and attachments of many entries in two queries.
    static void loadAssociations(const QList<DMEntryPtr>& entries);
    using DataModel::loadAssociations;

    static DMEntryPtr fromRow(const SQLCursor& row);

  signals:
    void nameChanged(const QString& name);
    void isFavoriteChanged(bool favorite);
    void hasAttachmentsChanged(bool hasAttachments);
    void touchedDateChanged(const QDateTime& touched);
    void categoryChanged();
    void imageChanged(const QString& image);
    void fieldsChanged();

  protected:
    bool writeChanges() override;
    void didSave() override;
    void deleteRecord() override;
    void didDestroy() override;
    void readBase() override;
    void readAssociations() override;
    QString tableName() const override { return QStringLiteral("entries"); }
    bool applyAttribute(const QString& attribute, const QVariant& value) override;

  private:
    friend class DMField;
    friend class DMFileAttachment;
    // Observers, then the signal.
    void nameDidChange();
    void favoriteDidChange();
    void attachmentsDidChange();
    // What the rows of one query share: categories already read, by key, and time stamps
    // that repeat from row to row.
    struct CategoryCache {
        QHash<QString, DMCategoryPtr> categories;
        SQLSharedText createdAt;
        SQLSharedText updatedAt;
    };
    void assign(const SQLCursor& row, CategoryCache* categories = nullptr);
    static DMEntryPtr fromRow(const SQLCursor& row, CategoryCache* categories);
    // The entries of the rows; flagged, when given, receives the keys of the rows whose last
    // column, one after the entry columns, is true.
    static QList<DMEntryPtr> readEntries(const QString& sql, const QVariantList& params,
                                         QStringList* flagged);
    void adoptField(const DMFieldPtr& field);
    // Lets a field go; a stored one is deleted by the next save unless it comes back.
    void releaseField(const DMFieldPtr& field);
    void fieldsDidChange();
    void fieldValueDidChange(DMField* field, const QString& oldValue);
    void fieldDidChange(DMField* field);
    void forgetAttachment(DMFileAttachment* attachment);
    void setAssociations(QList<DMFieldPtr> fields, QList<DMFileAttachmentPtr> attachments);
    bool childrenChanged() const;

    int m_type = DMEntryTypeEntry;
    QString m_name;
    QString m_image;
    bool m_favorite = false;
    QString m_categoryId;
    mutable DMCategoryPtr m_category;
    QString m_touchedAt;
    int m_storedAttachmentCount = 0;
    QList<DMFieldPtr> m_fields;
    QList<DMFileAttachmentPtr> m_attachments;
    // What left the lists since the last load or save, so that a save deletes it. Fields
    // keep no list of what is stored: there are too many of them.
    QStringList m_removedFieldKeys;
    QSet<QString> m_storedAttachmentKeys;
    bool m_structureChanged = false;
    DMEntryFieldValueDelegate* m_fieldDelegate = nullptr;
};

// The entry select clause by its shared name: "SELECT " + DMEntrySelect() + " WHERE ...".
inline QString DMEntrySelect()
{
    return DMEntry::DMEntrySelect();
}

} // namespace rr

/*
 * Reads, edits and writes entry rows together with the fields and attachments that belong to them.
 * Queries yield rows that fromRow and assign turn into entries with just their base columns; the
 * two child lists come later through fetchAssociations and setAssociations, for one entry or a
 * batch. Setters change memory, mark the entry changed and announce it while emitting() holds;
 * writeChanges then stores the entry row before its children, and didSave resets the bookkeeping.
 * The removed field keys, stored attachment keys and the structure flag carry what left the lists
 * from an edit to the next save. An entry that is not new and has no loaded lists is saved without
 * touching its stored children.
 */
#include "frameworks/RAViroDezad/DMEntry.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/SQLFunctions.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace rr {

namespace {

// Column positions of DMEntrySelect.
enum Column {
    // The order must match entryColumns: a column added there needs its place here.
    // AttachmentCount is 9, so the joined category starts at CategoryColumns, 10.
    Key = 0,
    CategoryKey,
    Kind,
    Name,
    Image,
    Favorite,
    CreatedAt,
    UpdatedAt,
    TouchedAt,
    AttachmentCount,
    CategoryColumns,
};

// Favorites come first, then names without regard to ASCII case; the id settles equal names, so
// the order is the same on each run. The leading space lets it follow a clause directly.
const QString kOrderByFavorite = QStringLiteral(" ORDER BY e.is_favorite DESC, e.name COLLATE NOCASE, e.id");

// These are the characters JSON does not allow bare inside a string: the quote, the backslash and
// the control characters below 0x20.
bool needsEscape(QChar c)
{
    return c == u'"' || c == u'\\' || c.unicode() < 0x20;
}

// Keys as one bound JSON array, for "IN (SELECT value FROM json_each(?))". Written directly:
// keys are plain text nearly always, and a search types on among a thousand of them.
QString keyArray(const QStringList& keys)
{
    // Two for the brackets and three per key for its quotes and comma. Keys a and bc reserve 2 + 4
    // + 5 = 11 for the ten characters of ["a","bc"]. Escapes may need more, and the string then
    // grows.
    qsizetype size = 2;
    for (const QString& key : keys)
        size += key.size() + 3;
    QString json;
    json.reserve(size);
    json.append(u'[');
    for (const QString& key : keys) {
        // A size of 1 means that just the bracket is written, so the first key gets no comma. An
        // empty list gives [], for which json_each yields no row.
        if (json.size() > 1)
            json.append(u',');
        json.append(u'"');
        if (std::none_of(key.begin(), key.end(), needsEscape)) {
            json.append(key);
        } else {
            for (const QChar c : key) {
                if (!needsEscape(c))
                    json.append(c);
                else if (c.unicode() < 0x20)
                    json.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
                else
                    json.append(u'\\').append(c);
            }
        }
        json.append(u'"');
    }
    json.append(u']');
    return json;
}

// The entry columns of DMEntrySelect, and the tables they come from.
QString entryColumns()
{
    // The subquery counts attachments without reading them, so a list can show whether there are
    // some. The category's columns come last, which leaves room for a query to append a column of
    // its own behind them without shifting the positions in Column.
    return QStringLiteral("e.id, e.category_id, e.type, e.name, e.image, e.is_favorite, e.created_at, "
                          "e.updated_at, et.touched_at, (SELECT COUNT(*) FROM attachments a WHERE "
                          "a.entry_id = e.id), ") +
           DMCategory::selectColumns(QStringLiteral("c"));
}

// Left joins keep an entry that has no category or was not touched yet; the columns of the missing
// side are then NULL. The touch history holds one row per entry, so the join does not repeat
// entries.
const QString kEntryTables = QStringLiteral(" FROM entries e LEFT JOIN categories c ON c.id = e.category_id "
                                            "LEFT JOIN touch_history et ON et.entry_id = e.id");

// What the entries hold, by their place in the list of keys asked for; a key asked for twice
// gets its records at its first place only.
struct Associations {
    // Both lists have one slot per requested key, in the order of the request, and a slot stays
    // empty when nothing is stored for its key.
    QList<QList<DMFieldPtr>> fields;
    QList<QList<DMFileAttachmentPtr>> attachments;
};

// Above this many entries one pass over the whole table beats looking each entry up.
constexpr int kWholeTableThreshold = 500;

// The queries ask for no order, so it is made here. Records with the same position are ordered by
// key, which keeps the result from depending on the order the rows came in.
template <typename Record> void sortByPosition(QList<QList<std::shared_ptr<Record>>>& lists)
{
    for (auto& list : lists)
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a->idx() != b->idx() ? a->idx() < b->idx() : a->key() < b->key();
        });
}

// Fields (with their labels, one object per label) and attachment listings of the entries.
Associations fetchAssociations(const QStringList& entryKeys)
{
    // The slots are made before reading, so callers may index them, or take first() for a single
    // key, even when no row is found.
    Associations found;
    found.fields.resize(entryKeys.size());
    found.attachments.resize(entryKeys.size());
    QHash<QString, qsizetype> places;
    places.reserve(entryKeys.size());
    // Inserting without the check would let a later place replace the earlier one. For the keys A,
    // B, A the places are A at 0 and B at 1, and slot 2 stays empty.
    for (qsizetype i = 0; i < entryKeys.size(); ++i)
        if (!places.contains(entryKeys.at(i)))
            places.insert(entryKeys.at(i), i);
    // 500 keys are still looked up through the filter; from 501 on the whole table is read, and
    // rows of entries not asked for are dropped below.
    const bool wholeTable = entryKeys.size() > kWholeTableThreshold;
    // The whole table is read without a filter (an empty text must not go through arg()).
    auto filter = [wholeTable](QLatin1Char alias) {
        return wholeTable
                   ? QString()
                   : QStringLiteral(" WHERE %1.entry_id IN (SELECT value FROM json_each(?))").arg(alias);
    };
    // Must agree with filter: without a WHERE clause there is no placeholder to bind.
    const QVariantList params = wholeTable ? QVariantList() : QVariantList{keyArray(entryKeys)};
    VeilDBManager& db = DataModel::manager();
    // The block works on locals by reference, and they are used right after it, so it has to be
    // finished when inQueue returns. The field cache lives for this one read, which is also how
    // long its pointer into entryKeys is needed.
    db.inQueue([&] {
        DMField::RowCache cache;
        cache.types = DMType::typesByKey();
        // Rows come entry by entry: the list of the previous row's entry is usually the one.
        QList<DMFieldPtr>* list = nullptr; // none while the rows are of an entry not asked for
        QByteArray listKey;
        bool started = false;
        db.forEachCursor(DMField::selectClauseWithoutLabels() + filter(QLatin1Char('f')), params,
                         [&](const SQLCursor& row) {
                             // Column 1 is the entry's key in both select clauses. It is compared
                             // as raw UTF-8, so a run of rows of one entry costs one conversion
                             // and one hash lookup.
                             const QByteArrayView entryKey = row.utf8(1);
                             // listKey is empty at first, so a first row with an empty entry key
                             // would look like a continuation; started forces the lookup.
                             if (!started || entryKey != QByteArrayView(listKey)) {
                                 started = true;
                                 listKey = entryKey.toByteArray();
                                 const auto place = places.constFind(QString::fromUtf8(entryKey));
                                 list = place == places.constEnd() ? nullptr : &found.fields[*place];
                                 // The fields share the entry's own copy of its key.
                                 if (list)
                                     cache.entryKeyText = &entryKeys.at(*place);
                             }
                             if (list)
                                 list->append(DMField::fromRow(row, cache));
                         });
        db.forEachCursor(DMFileAttachment::selectClause() + filter(QLatin1Char('a')), params,
                         [&](const SQLCursor& row) {
                             const auto place = places.constFind(row.text(1));
                             if (place != places.constEnd())
                                 found.attachments[*place].append(DMFileAttachment::fromRow(row));
                         });
    });
    sortByPosition(found.fields);
    sortByPosition(found.attachments);
    return found;
}

} // namespace

// A new entry has nothing stored to read, so its empty lists count as loaded. That makes noteField
// skip the database and makes the first save write whatever has been added by then.
DMEntry::DMEntry(int type, const QString& key) : DataModel(key), m_type(type)
{
    if (isNewRecord()) {
        markChanged();
        setLoadedAssociations(true);
    }
}

// The owner is compared first because a field may have been adopted by another entry in the
// meantime, whose link must stay.
DMEntry::~DMEntry()
{
    // Fields outlive their entry when someone else holds them; they must not point at it.
    for (const DMFieldPtr& field : std::as_const(m_fields))
        if (field->entry() == this)
            field->setOwner(nullptr);
}

DMEntryPtr DMEntry::create(int type)
{
    return std::make_shared<DMEntry>(type);
}

// Returns the columns and the FROM part without the word SELECT: callers put that in front and
// their WHERE or ORDER BY behind.
QString DMEntry::DMEntrySelect()
{
    return entryColumns() + kEntryTables;
}

// Fills the members directly instead of through the setters, so reading a row announces nothing.
// Fields and attachments are left as they are. With a cache, entries of one read share category
// objects; without one, the entry gets its own.
void DMEntry::assign(const SQLCursor& row, CategoryCache* categories)
{
    setKey(row.text(Key));
    m_categoryId = row.text(CategoryKey);
    m_type = int(row.integer(Kind));
    m_name = row.text(Name);
    m_image = row.text(Image);
    m_favorite = row.boolean(Favorite);
    if (categories)
        assignTimestamps(categories->createdAt.text(row, CreatedAt),
                         categories->updatedAt.text(row, UpdatedAt));
    else
        assignTimestamps(row.text(CreatedAt), row.text(UpdatedAt));
    m_touchedAt = row.text(TouchedAt);
    m_storedAttachmentCount = int(row.integer(AttachmentCount));
    // The first category column is NULL when the join found no category. The entry's category_id
    // is still kept as it was read.
    if (row.isNull(CategoryColumns)) {
        m_category = nullptr;
    } else if (categories) {
        // Entries read together share their category's object: a large category would
        // otherwise make one copy per entry.
        // The join makes the category's key the entry's category_id.
        DMCategoryPtr& shared = categories->categories[m_categoryId];
        // The lookup makes an empty pointer for a key not seen yet, and the first entry fills it.
        // A category with 300 entries is thus built once and used 300 times.
        if (!shared)
            shared = DMCategory::fromRow(row, CategoryColumns);
        m_category = shared;
        m_categoryId = shared->key(); // one copy of the key for all of them
    } else {
        m_category = DMCategory::fromRow(row, CategoryColumns);
    }
    // What was just read is what is stored, so the entry ends up neither new nor changed, whatever
    // it was before.
    setNewRecord(false);
    setDirty(false);
}

DMEntryPtr DMEntry::fromRow(const SQLCursor& row)
{
    return fromRow(row, nullptr);
}

// One cache has to serve all the rows of a read for the sharing to work; null gives each entry a
// category object of its own.
DMEntryPtr DMEntry::fromRow(const SQLCursor& row, CategoryCache* categories)
{
    auto entry = std::make_shared<DMEntry>(int(row.integer(Kind)), row.text(Key));
    entry->assign(row, categories);
    return entry;
}

void DMEntry::setType(int type)
{
    changeAttribute(m_type, type);
}

// Announced when changeAttribute reports a change and announcements are on.
void DMEntry::setName(const QString& name)
{
    if (changeAttribute(m_name, name) && emitting())
        nameDidChange();
}

// Shared by setName and applyAttribute, so both ways of changing the name announce it alike.
// Observers hear of it before the signal, which is sent if tellObservers returns true.
void DMEntry::nameDidChange()
{
    if (tellObservers([this](DataModelObserver& observer) { observer.entryDidChangeName(*this); }))
        emit nameChanged(m_name);
}

// The value is captured at the start, so the observers are told the same one even if one of them
// changes it; the signal then carries what the entry holds by that time.
void DMEntry::favoriteDidChange()
{
    if (tellObservers([this, favorite = m_favorite](DataModelObserver& observer) {
            observer.entryDidChangeFavorite(*this, favorite);
        }))
        emit isFavoriteChanged(m_favorite);
}

// Callers use it when the answer of hasAttachments may have flipped, not for each attachment that
// comes or goes.
void DMEntry::attachmentsDidChange()
{
    if (tellObservers([this](DataModelObserver& observer) { observer.entryDidChangeAttachments(*this); }))
        emit hasAttachmentsChanged(hasAttachments());
}

void DMEntry::setImage(const QString& image)
{
    if (changeAttribute(m_image, image) && emitting())
        emit imageChanged(image);
}

void DMEntry::setIs_favorite(bool favorite)
{
    if (changeAttribute(m_favorite, favorite) && emitting())
        favoriteDidChange();
}

// Setting the key the entry has already changes nothing and announces nothing.
void DMEntry::setCategory_id(const QString& categoryKey)
{
    if (categoryKey == m_categoryId)
        return;
    m_categoryId = categoryKey;
    // A held category with another key is dropped, and category() reads the right one when asked.
    // The object that setCategory has just put there has this key and stays.
    if (m_category && m_category->key() != categoryKey)
        m_category.reset();
    markChanged();
    if (emitting())
        emit categoryChanged();
}

// Reads the category on first use and keeps it. An empty id answers null without a query; an id
// for which nothing is found is looked up again at the next call.
DMCategoryPtr DMEntry::category() const
{
    if (!m_category && !m_categoryId.isEmpty())
        m_category = DMCategory::categoryWithKey(m_categoryId);
    return m_category;
}

void DMEntry::setCategory(DMCategoryPtr category)
{
    // The key is taken before the pointer is moved away, and the object is stored before
    // setCategory_id compares keys. With an equal key just the object is exchanged: the entry is
    // not marked changed. Null clears the category.
    const QString key = category ? category->key() : QString();
    m_category = std::move(category);
    setCategory_id(key);
}

// Written at once and apart from the entry's own save: the entry is not marked changed and its
// update stamp stays. A new entry is skipped because the history row needs a stored entry to
// belong to.
void DMEntry::updateTouchedHistory()
{
    if (isNewRecord())
        return;
    const QString now = timestampNow();
    manager().execute(
        QStringLiteral("INSERT INTO touch_history (entry_id, touched_at) VALUES (?, ?) "
                       "ON CONFLICT (entry_id) DO UPDATE SET touched_at = excluded.touched_at;"),
        {key(), now});
    m_touchedAt = now;
    if (emitting())
        emit touchedDateChanged(touchedDate());
}

// Loaded lists decide; before that the count read with the base row does, so the question costs no
// query.
bool DMEntry::hasAttachments() const
{
    return loadedAssociations() ? !m_attachments.isEmpty() : m_storedAttachmentCount > 0;
}

// The key is set just when it differs, so a field that belongs here already is not touched
// needlessly.
void DMEntry::adoptField(const DMFieldPtr& field)
{
    field->setOwner(this);
    if (field->entry_id() != key())
        field->setEntry_id(key());
}

// The key of a stored field is remembered so that the next save deletes its row; a new field has
// no row to delete. A field that returns to the list before the save is spared there.
void DMEntry::releaseField(const DMFieldPtr& field)
{
    if (field->entry() == this)
        field->setOwner(nullptr);
    if (!field->isNewRecord())
        m_removedFieldKeys.append(field->key());
}

// Adding, removing or reordering may leave each single field unchanged, so the flag tells
// childrenChanged that the list itself differs from what is stored.
void DMEntry::fieldsDidChange()
{
    m_structureChanged = true;
    markChanged();
    if (emitting())
        emit fieldsChanged();
}

// Old fields are released before the new ones are adopted, so a field in both lists ends up owned
// by this entry. Its key then stands among the removed ones too, which writeChanges sorts out.
void DMEntry::setFields(const QList<DMFieldPtr>& fields)
{
    for (const DMFieldPtr& field : m_fields)
        releaseField(field);
    m_fields = fields;
    for (const DMFieldPtr& field : m_fields)
        adoptField(field);
    setLoadedAssociations(true);
    fieldsDidChange();
}

void DMEntry::addFieldObject(const DMFieldPtr& field)
{
    insertFieldObject(field, int(m_fields.size()));
}

// The index is clamped, not refused: with three fields, 9 appends at 3 and -1 inserts at 0. The
// delegate is told after the insertion, so the index it gets is the field's place in the list.
void DMEntry::insertFieldObject(const DMFieldPtr& field, int index)
{
    if (!field)
        return;
    index = qBound(0, index, int(m_fields.size()));
    adoptField(field);
    m_fields.insert(index, field);
    fieldsDidChange();
    if (m_fieldDelegate)
        m_fieldDelegate->fieldChanged(*this, *field, index, {{QStringLiteral("new"), true}});
}

// A field that is not in the list gives index -1, which removeFieldAtIndex ignores.
void DMEntry::removeFieldObject(const DMFieldPtr& field)
{
    removeFieldAtIndex(int(m_fields.indexOf(field)));
}

void DMEntry::removeFieldAtIndex(int index)
{
    if (index < 0 || index >= m_fields.size())
        return;
    // The pointer taken from the list lives until the call ends, so releaseField can still read
    // the field even if nobody else holds it.
    releaseField(m_fields.takeAt(index));
    fieldsDidChange();
}

// The target is the position the field has afterwards: moving 0 to 2 turns A, B, C into B, C, A.
// Places out of range are ignored.
void DMEntry::moveField(int from, int to)
{
    if (from < 0 || from >= m_fields.size() || to < 0 || to >= m_fields.size() || from == to)
        return;
    m_fields.move(from, to);
    fieldsDidChange();
}

// Unlike insertion, a place out of range is ignored rather than clamped. The replaced field is
// released, so its stored row goes at the next save.
void DMEntry::replaceFieldAtIndex(int index, const DMFieldPtr& field)
{
    if (index < 0 || index >= m_fields.size() || !field)
        return;
    if (m_fields.at(index) != field) {
        releaseField(m_fields.at(index));
        adoptField(field);
        m_fields[index] = field;
    }
    // Replacing a field by itself still tells the lists to redraw it.
    fieldsDidChange();
}

// Tells the delegate the old and new value along with the field's place. It does not mark the
// entry changed; fieldDidChange does that.
void DMEntry::fieldValueDidChange(DMField* field, const QString& oldValue)
{
    if (!m_fieldDelegate)
        return;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).get() == field) {
            m_fieldDelegate->fieldValueChanged(
                *this, *field, i,
                {{QStringLiteral("old"), oldValue}, {QStringLiteral("new"), field->value()}});
            return;
        }
}

// The entry is marked changed before the delegate is looked at, so an edited field makes its entry
// need a save even when no one is listening.
void DMEntry::fieldDidChange(DMField* field)
{
    markChanged();
    if (!m_fieldDelegate)
        return;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).get() == field) {
            m_fieldDelegate->fieldChanged(*this, *field, i, {{QStringLiteral("new"), true}});
            return;
        }
}

void DMEntry::addAttachment(const DMFileAttachmentPtr& attachment)
{
    insertAttachment(int(m_attachments.size()), attachment);
}

// An attachment object already in the list is not added again, which would store two positions for
// it. The index is clamped as for fields.
void DMEntry::insertAttachment(int index, const DMFileAttachmentPtr& attachment)
{
    if (!attachment || m_attachments.contains(attachment))
        return;
    // Asked before the insertion: the announcement says whether there are attachments, so it is
    // made for the step from none to one and not for the second.
    const bool had = hasAttachments();
    attachment->setOwner(this);
    attachment->setEntry_id(key());
    m_attachments.insert(qBound(0, index, int(m_attachments.size())), attachment);
    m_structureChanged = true;
    markChanged();
    if (!had && emitting())
        attachmentsDidChange();
}

void DMEntry::removeAttachment(const DMFileAttachmentPtr& attachment)
{
    forgetAttachment(attachment.get());
}

// Removed keys are not collected as they are for fields: writeChanges finds them by comparing the
// stored keys with the list. The announcement is made when the last attachment leaves.
void DMEntry::forgetAttachment(DMFileAttachment* attachment)
{
    for (int i = 0; i < m_attachments.size(); ++i) {
        if (m_attachments.at(i).get() != attachment)
            continue;
        m_attachments.removeAt(i);
        attachment->setOwner(nullptr);
        m_structureChanged = true;
        markChanged();
        if (m_attachments.isEmpty() && emitting())
            attachmentsDidChange();
        return;
    }
}

// Looks among the fields in memory first, then reads the stored ones if that has not been done,
// and makes a field if there is still no note. Thus a stored note is not doubled.
DMFieldPtr DMEntry::noteField()
{
    for (const DMFieldPtr& field : m_fields)
        if (field->isNote())
            return field;
    if (!loadedAssociations())
        loadAssociations();
    for (const DMFieldPtr& field : m_fields)
        if (field->isNote())
            return field;
    // The new note goes to the top, and inserting it marks the entry changed: asking for the note
    // can leave the entry with something to save.
    const auto field = DMField::create(DMType::typeWithMode(DMModeNoteMode, L("Note")));
    insertFieldObject(field, 0);
    return field;
}

// Matches a field's value or its label name and loads the fields if needed. Returns -1 for an
// empty text as well as for no match.
int DMEntry::firstIndexMatchOfFieldLikeText(const QString& text)
{
    if (text.isEmpty())
        return -1;
    if (!loadedAssociations())
        loadAssociations();
    for (int i = 0; i < m_fields.size(); ++i)
        if (containsText(m_fields.at(i)->value(), text) || containsText(m_fields.at(i)->labelName(), text))
            return i;
    return -1;
}

// Looks at the fields in memory and does not load them, so an entry with just its base read gives
// an empty text. Blank fields are passed over in favor of a later filled one.
QString DMEntry::firstTOTPFieldValue() const
{
    for (const DMFieldPtr& field : m_fields)
        if (field->isTOTP() && !field->isBlank())
            return field->value();
    return {};
}

// An email field counts under any label, a plain text field just when its label is the localized
// Username or Login, compared in lower case. The first filled match in list order wins. Like
// firstTOTPFieldValue, it needs the fields to be loaded.
QString DMEntry::firstLoginFieldValue() const
{
    const QString username = L("Username").toLower();
    const QString login = L("Login").toLower();
    for (const DMFieldPtr& field : m_fields) {
        if (field->isBlank())
            continue;
        const QString label = field->labelName().toLower();
        if (field->isEmail() || (field->isPlainText() && (label == username || label == login)))
            return field->value();
    }
    return {};
}

// The copy is a new, unsaved entry with copies of the children; the touch history is not carried
// over. Members are set directly, since a new entry is marked changed from the start.
DMEntryPtr DMEntry::copy() const
{
    auto entry = create(m_type);
    entry->m_name = m_name;
    entry->m_image = m_image;
    entry->m_favorite = m_favorite;
    entry->m_categoryId = m_categoryId;
    entry->m_category = m_category;
    // Copied from what is stored when only the base was read, so the copy never loses fields.
    QList<DMFieldPtr> sourceFields = m_fields;
    QList<DMFileAttachmentPtr> sourceAttachments = m_attachments;
    if (!loadedAssociations() && !isNewRecord()) {
        Associations stored = fetchAssociations({key()});
        sourceFields = stored.fields.first();
        sourceAttachments = stored.attachments.first();
    }
    QList<DMFieldPtr> fields;
    for (const DMFieldPtr& field : std::as_const(sourceFields))
        fields.append(field->copy());
    // Going through setFields and addAttachment gives the copied children the new entry as owner
    // and its key.
    entry->setFields(fields);
    for (const DMFileAttachmentPtr& attachment : std::as_const(sourceAttachments))
        entry->addAttachment(attachment->copy());
    return entry;
}

// Tells whether a save is due although the entry's own columns are unchanged: the lists differ
// from what is stored, or a child is new or edited.
bool DMEntry::childrenChanged() const
{
    if (m_structureChanged)
        return true;
    for (const DMFieldPtr& field : m_fields)
        if (field->isDirty() || field->isNewRecord())
            return true;
    for (const DMFileAttachmentPtr& attachment : m_attachments)
        if (attachment->isDirty() || attachment->isNewRecord())
            return true;
    return false;
}

// Returns false when there is nothing to write. Positions are set from the list order before that
// is decided: after A leaves A, B, C, the fields B and C get 0 and 1.
bool DMEntry::writeChanges()
{
    const bool withChildren = loadedAssociations() || isNewRecord();
    if (withChildren) {
        for (int i = 0; i < m_fields.size(); ++i) {
            m_fields[i]->setEntry_id(key());
            m_fields[i]->setIdx(i);
        }
        for (int i = 0; i < m_attachments.size(); ++i) {
            m_attachments[i]->setEntry_id(key());
            m_attachments[i]->setIdx(i);
        }
    }
    // For an entry without loaded lists just its own state counts, since the lists in memory do
    // not tell what is stored.
    if (!isDirty() && !isNewRecord() && !(withChildren && childrenChanged()))
        return false;
    if (isNewRecord())
        stampCreation();
    else if (!isNote())
        stampUpdate(); // a note's stamp is set by its editor, not by every autosave
    VeilDBManager& db = manager();
    // A new entry's key is fresh: a plain insert, which SQLite runs without an undo copy of
    // the pages it touches (the update form keeps one for its checks).
    static const QString insert =
        QStringLiteral("INSERT INTO entries (id, category_id, type, name, image, is_favorite, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The stored created_at is left out of the update, so it survives later saves. Updating in
    // place matters: a REPLACE would delete the old row first, and the cascade would take its
    // fields and attachments along.
    static const QString upsert =
        insert +
        QStringLiteral(" ON CONFLICT (id) DO UPDATE SET "
                       "category_id = excluded.category_id, type = excluded.type, name = excluded.name, "
                       "image = excluded.image, is_favorite = excluded.is_favorite, "
                       "updated_at = excluded.updated_at;");
    // The entry's row is written before its children, which refer to it by key. An empty category
    // id or image is bound as NULL.
    db.execute(isNewRecord() ? insert : upsert,
               {key(), m_categoryId.isEmpty() ? QVariant() : QVariant(m_categoryId), m_type, m_name,
                m_image.isEmpty() ? QVariant() : QVariant(m_image), m_favorite, created_at(), updated_at()});
    if (!withChildren)
        return true;
    // A removed key that is back in the list is skipped, and the set drops repeats. The entry_id
    // in the condition spares a field that another entry has taken over and stored since.
    if (!m_removedFieldKeys.isEmpty()) {
        QSet<QString> fieldKeys;
        for (const DMFieldPtr& field : m_fields)
            fieldKeys.insert(field->key());
        for (const QString& removed : QSet<QString>(m_removedFieldKeys.begin(), m_removedFieldKeys.end()))
            if (!fieldKeys.contains(removed))
                db.execute(QStringLiteral("DELETE FROM fields WHERE id = ? AND entry_id = ?;"),
                           {removed, key()});
    }
    DMField::writeFields(m_fields);
    QSet<QString> attachmentKeys;
    for (const DMFileAttachmentPtr& attachment : m_attachments)
        attachmentKeys.insert(attachment->key());
    // With a, b and c stored and a, c and d in the list, b is deleted here, and the loop below
    // handles a, c and d.
    for (const QString& removed : m_storedAttachmentKeys - attachmentKeys)
        db.execute(QStringLiteral("DELETE FROM attachments WHERE id = ? AND entry_id = ?;"),
                   {removed, key()});
    for (const DMFileAttachmentPtr& attachment : m_attachments)
        writeHeldRecord(*attachment);
    return true;
}

// Uses the same condition as writeChanges, so the bookkeeping is reset just when the children were
// part of the save. It is kept until here: a write that throws leaves the removed keys in place
// for the next attempt.
void DMEntry::didSave()
{
    if (loadedAssociations() || isNewRecord()) {
        m_removedFieldKeys.clear();
        for (const DMFieldPtr& field : m_fields)
            finishHeldRecord(*field);
        m_storedAttachmentKeys.clear();
        for (const DMFileAttachmentPtr& attachment : m_attachments) {
            finishHeldRecord(*attachment);
            m_storedAttachmentKeys.insert(attachment->key());
        }
        m_storedAttachmentCount = int(m_attachments.size());
        m_structureChanged = false;
    }
    DataModel::didSave();
}

void DMEntry::deleteRecord()
{
    // Fields, attachments and the touch history go with it (foreign keys cascade).
    DataModel::deleteRecord();
}

// The keys are sent as a list even for this single entry.
void DMEntry::didDestroy()
{
    postDataModelChange(DMEntriesDeletedNotification, {{DMEntryKeysKey, QStringList{key()}}});
}

// Replaces the base values in memory by the stored ones, so unsaved changes to them are lost. A
// row that is gone raises an exception instead of leaving old values that look current.
void DMEntry::readBase()
{
    const bool found =
        readFirstRow(QStringLiteral("SELECT ") + DMEntrySelect() + QStringLiteral(" WHERE e.id = ?;"),
                     {key()}, [&](const SQLCursor& row) { assign(row); });
    if (!found)
        throw DatabaseException(QStringLiteral("The entry no longer exists"));
}

// Takes over lists just read from the database. Children held so far are let go along with their
// unsaved edits, and the bookkeeping starts afresh from what is stored.
void DMEntry::setAssociations(QList<DMFieldPtr> fields, QList<DMFileAttachmentPtr> attachments)
{
    // What is read now is what is stored: nothing left the list.
    for (const DMFieldPtr& field : m_fields)
        if (field->entry() == this)
            field->setOwner(nullptr);
    m_removedFieldKeys.clear();
    for (const DMFileAttachmentPtr& attachment : m_attachments)
        attachment->setOwner(nullptr);
    // Asked before the lists are replaced. An entry that knew of 2 stored attachments from its row
    // and now loads them had some before and after, so no change is announced.
    const bool had = hasAttachments();
    m_fields = std::move(fields);
    m_attachments = std::move(attachments);
    for (const DMFieldPtr& field : m_fields) {
        field->setOwner(this);
        // Compares the buffers, not the texts: a field with an equal key in a buffer of its own
        // gets the shared one. The member is assigned directly, so the setter does not run for a
        // field that has not really changed.
        if (field->m_entryId.constData() != key().constData())
            field->m_entryId = key(); // one shared copy of the key, not one per field
    }
    m_storedAttachmentKeys.clear();
    for (const DMFileAttachmentPtr& attachment : m_attachments) {
        attachment->setOwner(this);
        m_storedAttachmentKeys.insert(attachment->key());
    }
    m_storedAttachmentCount = int(m_attachments.size());
    m_structureChanged = false;
    // Has to come before the announcements, so that hasAttachments answers from the new lists.
    setLoadedAssociations(true);
    if (emitting()) {
        emit fieldsChanged();
        if (had != hasAttachments())
            attachmentsDidChange();
    }
}

void DMEntry::readAssociations()
{
    Associations found = fetchAssociations({key()});
    setAssociations(std::move(found.fields.first()), std::move(found.attachments.first()));
}

// Reads the children of a whole list at once instead of entry by entry. The keys must differ: for
// A, B, A the third slot is empty, and setting it would clear what A got from the first.
void DMEntry::loadAssociations(const QList<DMEntryPtr>& entries)
{
    if (entries.isEmpty())
        return;
    QStringList keys;
    keys.reserve(entries.size());
    for (const DMEntryPtr& entry : entries)
        keys.append(entry->key());
    Associations found = fetchAssociations(keys);
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries.at(i)->setAssociations(std::move(found.fields[i]), std::move(found.attachments[i]));
}

// Takes over a value without marking the entry changed, unlike the setters, and announces it
// without comparing it with the old one. False means that the attribute is not handled here.
bool DMEntry::applyAttribute(const QString& attribute, const QVariant& value)
{
    if (attribute == QLatin1String("is_favorite")) {
        m_favorite = value.toBool();
        if (emitting())
            favoriteDidChange();
    } else if (attribute == QLatin1String("name")) {
        m_name = value.toString();
        if (emitting())
            nameDidChange();
    } else if (attribute == QLatin1String("image")) {
        m_image = value.toString();
        if (emitting())
            emit imageChanged(m_image);
    } else if (attribute == QLatin1String("category_id")) {
        m_categoryId = value.toString();
        // The held category is dropped without comparing keys; category() reads it again when
        // asked.
        m_category.reset();
        if (emitting())
            emit categoryChanged();
    } else {
        return false;
    }
    return true;
}

// The statement must select the columns of DMEntrySelect first and in their order, since rows are
// read by position.
QList<DMEntryPtr> DMEntry::getEntriesWithSQL(const QString& sql, const QVariantList& params)
{
    return readEntries(sql, params, nullptr);
}

// The clause ends the statement, so it may bring its own ORDER BY and LIMIT; values belong in
// params.
QList<DMEntryPtr> DMEntry::getEntriesWhere(const QString& clause, const QVariantList& params)
{
    return getEntriesWithSQL(QStringLiteral("SELECT ") + DMEntrySelect() + QStringLiteral(" WHERE ") + clause,
                             params);
}

QList<DMEntryPtr> DMEntry::getEntries()
{
    return getEntriesWithSQL(QStringLiteral("SELECT ") + DMEntrySelect() +
                             QStringLiteral(" ORDER BY e.name COLLATE NOCASE, e.id;"));
}

QList<DMEntryPtr> DMEntry::getFavorites()
{
    return getEntriesWhere(QStringLiteral("e.is_favorite = 1 ORDER BY e.name COLLATE NOCASE, e.id;"));
}

// Entries without a touch history have NULL here because of the left join and are left out. The id
// decides between equal times.
QList<DMEntryPtr> DMEntry::getRecentEntries(int limit)
{
    return getEntriesWhere(
        QStringLiteral("et.touched_at IS NOT NULL ORDER BY et.touched_at DESC, e.id LIMIT ?;"), {limit});
}

int DMEntry::count()
{
    return manager().getScalar(QStringLiteral("SELECT COUNT(*) FROM entries;")).toInt();
}

// Null means an empty key, which is not queried, or no such entry.
DMEntryPtr DMEntry::entryWithKey(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    const QList<DMEntryPtr> found = getEntriesWhere(QStringLiteral("e.id = ?;"), {key});
    return found.isEmpty() ? nullptr : found.first();
}

// The name comes from the note's title, so the text has to be set before it is asked for. The
// entry is not saved here.
DMEntryPtr DMEntry::entryWithNote(const QString& text)
{
    auto entry = create(DMEntryTypeNote);
    const DMFieldPtr note = entry->noteField();
    note->setValue(text);
    entry->setName(note->title());
    return entry;
}

// Email and password get a field even when empty; the website gets one just when there is a text
// for it. The caller saves the entry.
DMEntryPtr DMEntry::entryWithCloudUser(const QString& serviceName, const QString& email,
                                       const QString& password, const QString& website)
{
    auto entry = create(DMEntryTypeEntry);
    entry->setName(serviceName);
    entry->addFieldObject(DMField::create(DMType::typeWithMode(DMModeEmailMode, L("Email")), email));
    entry->addFieldObject(DMField::create(DMType::typeWithMode(DMModePasswordMode, L("Password")), password));
    if (!website.isEmpty())
        entry->addFieldObject(DMField::create(DMType::typeWithMode(DMModeURLMode, L("Website")), website));
    return entry;
}

// The three switches are bound into the statement, so a false one makes its part match nothing.
// Whether a value matched is appended as the last column, behind the category's, where readEntries
// looks for it when fieldMatches is given.
QList<DMEntryPtr> DMEntry::searchEntriesForStringByFavorite(const QString& text, bool withinEntries,
                                                            bool fields, bool labels,
                                                            QStringList* fieldMatches)
{
    // rr_contains matches the text literally: no character of it is a wildcard. The entries
    // with a matching value are found once, for the filter and for fieldMatches alike.
    const QString sql =
        QStringLiteral("WITH matched (entry_id) AS MATERIALIZED"
                       " (SELECT entry_id FROM fields WHERE ? AND rr_contains(value, ?)) SELECT ") +
        entryColumns() + QStringLiteral(", e.id IN (SELECT entry_id FROM matched)") + kEntryTables +
        QStringLiteral(" WHERE (? AND rr_contains(e.name, ?)) OR e.id IN (SELECT entry_id FROM matched)"
                       " OR (? AND e.id IN (SELECT entry_id FROM fields WHERE type_id IN"
                       " (SELECT id FROM types WHERE rr_contains(name, ?))))") +
        kOrderByFavorite;
    // The values follow the placeholders in the text: the pair for matched comes first, then the
    // one for names, then the one for labels.
    return readEntries(sql, {fields, text, withinEntries, text, labels, text}, fieldMatches);
}

// Searches within the given keys. fieldCandidates narrows the search in values alone: an entry
// outside it can still match by name or label. Null sets no such limit, while an empty list lets
// no value match.
QList<DMEntryPtr> DMEntry::searchEntriesForStringByFavoriteAmong(const QStringList& keys, const QString& text,
                                                                 bool withinEntries, bool fields, bool labels,
                                                                 const QStringList* fieldCandidates)
{
    // Each candidate's own fields are looked up by entry, instead of scanning every field.
    QVariantList params{keyArray(keys), withinEntries, text, fields};
    QString candidates;
    if (fieldCandidates) {
        candidates = QStringLiteral(" AND e.id IN (SELECT value FROM json_each(?))");
        // Added at this point because its placeholder stands between the fields switch and the
        // text searched in values. The full order is keys, withinEntries, text, fields,
        // candidates, text, labels, text.
        params.append(keyArray(*fieldCandidates));
    }
    params << text << labels << text;
    const QString sql =
        QStringLiteral("SELECT ") + DMEntrySelect() +
        QStringLiteral(" WHERE e.id IN (SELECT value FROM json_each(?)) AND ((? AND rr_contains(e.name, ?))"
                       " OR (?") +
        candidates +
        QStringLiteral(" AND EXISTS (SELECT 1 FROM fields f WHERE f.entry_id = e.id"
                       " AND rr_contains(f.value, ?)))"
                       // Matching labels are few: found once, not for every candidate's fields.
                       " OR (? AND e.id IN (SELECT entry_id FROM fields WHERE type_id IN"
                       " (SELECT id FROM types WHERE rr_contains(name, ?)))))") +
        kOrderByFavorite;
    return getEntriesWithSQL(sql, params);
}

// The category cache lasts for one read, so entries of separate reads do not share objects. Pass
// flagged just with a statement whose last column is a yes or no; otherwise that column would be a
// category's.
QList<DMEntryPtr> DMEntry::readEntries(const QString& sql, const QVariantList& params, QStringList* flagged)
{
    QList<DMEntryPtr> entries;
    CategoryCache categories;
    manager().forEachCursor(sql, params, [&](const SQLCursor& row) {
        entries.append(fromRow(row, &categories));
        if (flagged && row.boolean(row.columnCount() - 1))
            flagged->append(entries.last()->key());
    });
    return entries;
}

// Takes entries of type 0 that have at least one field and match by name or by a field's value.
// Their fields and attachments are loaded in one go before they are returned.
QList<DMEntryPtr> DMEntry::searchEntriesForStringByFavoriteNoNotesExcludingEmptyEntries(const QString& text)
{
    const QString sql =
        QStringLiteral("SELECT ") + DMEntrySelect() +
        QStringLiteral(" WHERE e.type = 0 AND EXISTS (SELECT 1 FROM fields WHERE entry_id = e.id)"
                       " AND (rr_contains(e.name, ?)"
                       " OR e.id IN (SELECT entry_id FROM fields WHERE rr_contains(value, ?)))") +
        kOrderByFavorite;
    QList<DMEntryPtr> entries = getEntriesWithSQL(sql, {text, text});
    loadAssociations(entries);
    return entries;
}

// Applies the same filter as the search above but reads four columns instead of building entries.
// The rows are not ordered, so a caller that needs an order has to sort them.
QList<DMEntrySummary>
DMEntry::searchEntrySummariesForStringByFavoriteNoNotesExcludingEmptyEntries(const QString& text)
{
    const QString sql =
        QStringLiteral("SELECT e.id, e.name, c.name, e.is_favorite FROM entries e"
                       " LEFT JOIN categories c ON c.id = e.category_id"
                       " WHERE e.type = 0 AND EXISTS (SELECT 1 FROM fields WHERE entry_id = e.id)"
                       " AND (rr_contains(e.name, ?)"
                       " OR e.id IN (SELECT entry_id FROM fields WHERE rr_contains(value, ?)))");
    QList<DMEntrySummary> summaries;
    manager().forEachCursor(sql, {text, text}, [&summaries](const SQLCursor& row) {
        summaries.append({row.text(0), row.text(1), row.text(2), row.boolean(3)});
    });
    return summaries;
}

// An empty text matches each entry of type 0, and entries without fields are included. It returns
// entries, not login values; with their fields loaded, firstLoginFieldValue can be asked of each.
QList<DMEntryPtr>
DMEntry::searchEntriesForStringByFavoriteNoNotesAndReturnFirstLoginFieldValue(const QString& text)
{
    const QString sql =
        QStringLiteral("SELECT ") + DMEntrySelect() +
        QStringLiteral(" WHERE e.type = 0 AND (? = '' OR rr_contains(e.name, ?)"
                       " OR e.id IN (SELECT entry_id FROM fields WHERE rr_contains(value, ?)))") +
        kOrderByFavorite;
    QList<DMEntryPtr> entries = getEntriesWithSQL(sql, {text, text, text});
    loadAssociations(entries);
    return entries;
}

} // namespace rr

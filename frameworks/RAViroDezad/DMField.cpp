/*
 * Holds one labelled value of an entry in memory and moves it to and from the fields table. An
 * edit that changes the value or label marks the field changed, and signals go out only through a
 * notifier that exists already. Value edits and setType then report to the owning entry. Loading
 * builds fields from rows by column position, with a RowCache shared by the rows of one load.
 * Saving runs prepareWrite, then appendRow into a statement of 1 to 16 rows, and didSave
 * afterwards completes a label that was stored along with the field.
 */
#include "frameworks/RAViroDezad/DMField.h"

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <QSet>

#include <algorithm>

namespace rr {

DMField::DMField(DMTypePtr type, const QString& key) : DataRecord(key)
{
    if (type) {
        m_typeId = type->key();
        m_displayedMasked = type->is_masked();
        // Moved last, because the key and the masking are read through type, which is null after
        // the move.
        m_type = std::move(type);
    }
    if (isNewRecord())
        markChanged();
}

DMField::DMField(StoredKey key) : DataRecord(key) {}

DMField::~DMField() = default;

DMFieldNotifier* DMField::notifier()
{
    // Made on the first call and owned by the field, so the pointer is valid only as long as the
    // field lives.
    if (!m_notifier)
        m_notifier = std::make_unique<DMFieldNotifier>();
    return m_notifier.get();
}

void DMField::dirtyDidChange(bool dirty)
{
    // Tests m_notifier itself and not observers(), so this signal goes out even while emitting()
    // is false.
    if (m_notifier)
        emit m_notifier->dirtyChanged(dirty);
}

DMFieldPtr DMField::create(DMTypePtr type, const QString& value)
{
    auto field = std::make_shared<DMField>(std::move(type));
    // Set directly: the constructor has already marked the new field changed, and nothing can be
    // listening yet.
    field->m_value = value;
    return field;
}

DMTypePtr DMField::type() const
{
    // A lookup that yields null is not remembered, so the next call asks again.
    if (!m_type && !m_typeId.isEmpty())
        m_type = DMType::typeWithKey(m_typeId);
    return m_type;
}

void DMField::setType(DMTypePtr type)
{
    const QString newKey = type ? type->key() : QString();
    const bool changed = newKey != m_typeId;
    m_type = std::move(type);
    m_typeId = newKey;
    // Runs even when the key is unchanged, so setting the same label again undoes a user's masking
    // toggle. Without a label the masking stays as it was.
    if (m_type)
        m_displayedMasked = m_type->is_masked();
    if (!changed)
        return;
    markChanged();
    if (DMFieldNotifier* observing = observers())
        emit observing->typeChanged();
    if (m_owner)
        m_owner->fieldDidChange(this);
}

void DMField::setType_id(const QString& typeKey)
{
    if (typeKey == m_typeId)
        return;
    m_typeId = typeKey;
    // Drops the held label so that the next type() call looks up the new key; otherwise the old
    // label would still be returned.
    m_type.reset();
    markChanged();
    if (DMFieldNotifier* observing = observers())
        emit observing->typeChanged();
}

QString DMField::labelName() const
{
    const DMTypePtr label = type();
    return label ? label->name() : QString();
}

void DMField::setValue(const QString& value)
{
    if (value == m_value)
        return;
    const QString old = m_value;
    m_value = value;
    valueDidChange(old);
}

void DMField::insertString(const QString& text, int index)
{
    if (text.isEmpty())
        return;
    const QString old = m_value;
    // The index is clamped to the text: for "abc", -3 inserts at the front and 9 at the end.
    m_value.insert(qBound(0, index, int(m_value.size())), text);
    valueDidChange(old);
}

void DMField::changeTextInRange(int start, int length, const QString& replacement)
{
    const int size = int(m_value.size());
    // start is clamped first because the limit for length depends on it. With "hello", start 3 and
    // length 10 become 3 and 2, so "lo" is replaced; start 9 becomes 5 with length 0, which
    // appends.
    start = qBound(0, start, size);
    length = qBound(0, length, size - start);
    if (length == 0 && replacement.isEmpty())
        return;
    const QString old = m_value;
    m_value.replace(start, length, replacement);
    valueDidChange(old);
}

void DMField::valueDidChange(const QString& oldValue)
{
    // Marked before anyone is told, so the listeners and the entry find the field already changed
    // and holding its new value.
    markChanged();
    if (DMFieldNotifier* observing = observers())
        emit observing->valueChanged(m_value);
    if (m_owner)
        m_owner->fieldValueDidChange(this, oldValue);
}

void DMField::setIdx(int idx)
{
    changeAttribute(m_idx, idx);
}

void DMField::setEntry_id(const QString& entryKey)
{
    changeAttribute(m_entryId, entryKey);
}

// Display state only: the field is not marked changed, so a toggle alone causes no save.
void DMField::setDisplayedMasked(bool masked)
{
    if (masked == m_displayedMasked)
        return;
    m_displayedMasked = masked;
    if (DMFieldNotifier* observing = observers())
        emit observing->displayedMaskedChanged(masked);
}

QString DMField::title() const
{
    constexpr int kLongestTitle = 100;
    // The lines are views into m_value, so only the returned title is copied. "\n  Shopping
    // \nmilk" gives "Shopping".
    for (const QStringView line : QStringView(m_value).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed.left(kLongestTitle).toString();
    }
    return {};
}

bool DMField::hasMode(const QString& mode) const
{
    const DMTypePtr label = type();
    // A field without a label counts as plain text.
    return (label ? label->mode() : DMModePlainText) == mode;
}

bool DMField::isBlank() const
{
    return m_value.trimmed().isEmpty();
}

bool DMField::supportsAutoComplete() const
{
    const DMTypePtr label = type();
    // Answers two cases at once: true without a label, false for a masked one.
    if (!label || label->is_masked())
        return !label;
    // The mode is checked as well, so a password label with masking turned off is still refused.
    const QString& mode = label->mode();
    return mode != DMModePasswordMode && mode != DMModePINMode && mode != DMModeTOTPMode &&
           mode != DMModeNoteMode;
}

DMFieldPtr DMField::copy() const
{
    auto field = create(type(), m_value);
    // Copied separately because type() may be null while the key is known. The entry key and owner
    // are not copied: the copy belongs to no entry yet.
    field->m_typeId = m_typeId;
    field->m_idx = m_idx;
    field->m_displayedMasked = m_displayedMasked;
    return field;
}

QString DMField::selectClause()
{
    // fromRow reads by position: the field in columns 0 to 6, the label from 7 on. The left join
    // keeps fields whose label row is missing.
    return QStringLiteral(
               "SELECT f.id, f.entry_id, f.type_id, f.value, f.idx, f.created_at, f.updated_at, %1 "
               "FROM fields f LEFT JOIN types t ON t.id = f.type_id")
        .arg(DMType::selectColumns(QStringLiteral("t")));
}

QString DMField::selectClauseWithoutLabels()
{
    return QStringLiteral(
        "SELECT f.id, f.entry_id, f.type_id, f.value, f.idx, f.created_at, f.updated_at FROM fields f");
}

DMFieldPtr DMField::fromRow(const SQLCursor& row, RowCache& cache)
{
    auto field = std::make_shared<DMField>(StoredKey{row.utf8(0)});
    field->m_entryId = cache.entryKeyText ? *cache.entryKeyText : cache.entryKey.text(row, 1);
    field->m_value = row.text(3);
    field->m_idx = int(row.integer(4));
    const QString& createdAt = cache.createdAt.text(row, 5);
    field->assignTimestamps(createdAt, row.utf8(6) == row.utf8(5) ? createdAt : cache.updatedAt.text(row, 6));
    // Labels come from the cache, or from the joined columns of selectClause(); the field
    // shares the label's key.
    const QByteArrayView typeBytes = row.utf8(2);
    // A short scan that compares bytes; a hit returns before any string is made for the label key.
    for (const auto& [bytes, seen] : std::as_const(cache.seenTypes)) {
        if (bytes == typeBytes) {
            field->m_typeId = seen->key();
            field->m_type = seen;
            field->m_displayedMasked = seen->is_masked();
            return field;
        }
    }
    const QString typeKey = row.text(2);
    // Looking up an unknown key inserts a null label, which is either filled from the joined
    // columns or removed again below.
    DMTypePtr& label = cache.types[typeKey];
    // Rows from selectClauseWithoutLabels() have only seven columns, and a null column 7 means
    // that the join found no label.
    if (!label && row.columnCount() > 7 && !row.isNull(7))
        label = DMType::fromRow(row, 7);
    if (label) {
        field->m_typeId = label->key();
        field->m_type = label;
        field->m_displayedMasked = label->is_masked();
        constexpr int kMostSeenTypes = 32;
        // A hit in seenTypes takes the label's own key as the field's type_id, so a label enters
        // only when both keys are equal. The bytes are copied because the cache outlives the row.
        if (cache.seenTypes.size() < kMostSeenTypes && label->key() == typeKey)
            cache.seenTypes.append({typeBytes.toByteArray(), label});
    } else {
        field->m_typeId = typeKey;
        // Keeps null labels out of the cache. The reference label points into the hash and must
        // not be used after this.
        cache.types.remove(typeKey);
    }
    return field;
}

QList<DMFieldPtr> DMField::fieldsForType(const QString& typeKey)
{
    QList<DMFieldPtr> fields;
    RowCache cache;
    manager().forEachCursor(selectClause() +
                                QStringLiteral(" WHERE f.type_id = ? ORDER BY f.entry_id, f.idx;"),
                            {typeKey}, [&](const SQLCursor& row) { fields.append(fromRow(row, cache)); });
    return fields;
}

namespace {

// Rows written by one statement: a save of many fields (an import) pays the statement's
// fixed cost once per batch instead of once per field.
constexpr int kFieldsPerStatement = 16;

// New fields are inserted; stored ones are written over. A new field's key is fresh, so its
// insert needs no conflict handling, and with OR FAIL a statement of many rows keeps no undo
// copy of every page it touches: the save's own transaction undoes a failure.
const QString& writeStatement(int rows, bool insert)
{
    static const auto made = [](bool inserting) {
        QList<QString> statements;
        QString values;
        for (int n = 1; n <= kFieldsPerStatement; ++n) {
            values +=
                n == 1 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?)");
            // The seven placeholders follow the order of appendRow. created_at is left out of the
            // update, so a stored row keeps its creation time.
            statements.append(
                (inserting ? QStringLiteral("INSERT OR FAIL INTO") : QStringLiteral("INSERT INTO")) +
                QStringLiteral(
                    " fields (id, entry_id, type_id, value, idx, created_at, updated_at) VALUES ") +
                values +
                (inserting ? QStringLiteral(";")
                           : QStringLiteral(" ON CONFLICT (id) DO UPDATE SET "
                                            "entry_id = excluded.entry_id, type_id = excluded.type_id, "
                                            "value = excluded.value, idx = excluded.idx, "
                                            "updated_at = excluded.updated_at;")));
        }
        return statements;
    };
    static const QList<QString> inserts = made(true);
    static const QList<QString> upserts = made(false);
    // rows must lie between 1 and kFieldsPerStatement; the statement for 3 rows is at index 2.
    return (insert ? inserts : upserts).at(rows - 1);
}

} // namespace

bool DMField::prepareWrite()
{
    // Uses the held label without a lookup, since a label known only by its key is not a new one.
    // It is written even when the field itself needs no write.
    DMTypePtr label = m_type;
    // A label made for this field (typeWithName) is stored with it.
    if (label && label->isNewRecord())
        writeHeldRecord(*label);
    if (!isDirty() && !isNewRecord())
        return false;
    // Both checks come before the stamping, so a refused field keeps its time stamps.
    if (m_entryId.isEmpty())
        throw DatabaseException(QStringLiteral("A field is saved with its entry"));
    if (m_typeId.isEmpty())
        throw DatabaseException(QStringLiteral("A field needs a label"));
    if (isNewRecord())
        stampCreation();
    else
        stampUpdate();
    return true;
}

void DMField::appendRow(QVariantList& params) const
{
    params << key() << m_entryId << m_typeId << m_value << m_idx << created_at() << updated_at();
}

bool DMField::writeChanges()
{
    const bool inserting = isNewRecord();
    if (!prepareWrite())
        return false;
    QVariantList params;
    appendRow(params);
    manager().execute(writeStatement(1, inserting), params);
    return true;
}

bool DMField::writeFields(const QList<DMFieldPtr>& fields)
{
    // New and stored fields go in statements of their own kind.
    struct Batch {
        bool inserting;
        QList<const DMField*> fields;
        QSet<QString> keys;
    };
    Batch updates{false, {}, {}};
    Batch inserts{true, {}, {}};
    QSet<QString> inserted;
    QVariantList params;
    auto flush = [&](Batch& batch) {
        if (batch.fields.isEmpty())
            return;
        params.clear();
        // Seven values per field, so a full batch binds 112.
        params.reserve(batch.fields.size() * 7);
        for (const DMField* field : std::as_const(batch.fields))
            field->appendRow(params);
        manager().execute(writeStatement(int(batch.fields.size()), batch.inserting), params);
        batch.fields.clear();
        batch.keys.clear();
    };
    bool wrote = false;
    for (const DMFieldPtr& field : fields) {
        if (!field->prepareWrite())
            continue;
        wrote = true;
        // A new field listed twice is inserted once and then written over.
        const bool again = field->isNewRecord() && inserted.contains(field->key());
        // The pending insert must run first, so that the row exists when the second write reaches
        // it. For a new field listed twice, the first goes to inserts, which is flushed here, and
        // the second goes to updates.
        if (again)
            flush(inserts);
        Batch& batch = field->isNewRecord() && !again ? inserts : updates;
        // One statement may not change a row twice: a field listed twice goes in the next one.
        if (batch.fields.size() == kFieldsPerStatement || batch.keys.contains(field->key()))
            flush(batch);
        // The batch holds plain pointers, which stay valid because the caller's list owns the
        // fields until the last flush. With 40 distinct new fields, statements of 16, 16 and 8
        // rows are run.
        batch.fields.append(field.get());
        batch.keys.insert(field->key());
        if (batch.inserting)
            inserted.insert(field->key());
    }
    flush(inserts);
    flush(updates);
    return wrote;
}

void DMField::didSave()
{
    // The counterpart of writeHeldRecord in prepareWrite: the label's save is completed before the
    // field's own.
    if (m_type && m_type->isNewRecord())
        finishHeldRecord(*m_type);
    DataRecord::didSave();
}

void DMField::readBase()
{
    RowCache cache;
    DMFieldPtr stored;
    // Read into a temporary field, so that a missing row throws before this one is altered.
    readFirstRow(selectClause() + QStringLiteral(" WHERE f.id = ?;"), {key()},
                 [&](const SQLCursor& row) { stored = fromRow(row, cache); });
    if (!stored)
        throw DatabaseException(QStringLiteral("The field no longer exists"));
    m_entryId = stored->m_entryId;
    m_typeId = stored->m_typeId;
    m_value = stored->m_value;
    m_idx = stored->m_idx;
    m_type = stored->m_type;
    m_displayedMasked = stored->m_displayedMasked;
    assignTimestamps(stored->created_at(), stored->updated_at());
}

bool DMField::applyAttribute(const QString& attribute, const QVariant& value)
{
    if (attribute == QLatin1String("value")) {
        // Assigned without marking the field changed or telling the entry; only listeners hear of
        // it. A new idx is applied without a signal.
        m_value = value.toString();
        if (DMFieldNotifier* observing = observers())
            emit observing->valueChanged(m_value);
    } else if (attribute == QLatin1String("idx")) {
        m_idx = value.toInt();
    } else {
        return false;
    }
    return true;
}

} // namespace rr

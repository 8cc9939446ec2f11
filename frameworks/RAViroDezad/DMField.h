#pragma once

#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModel.h"

#include <QHash>
#include <QList>
#include <memory>

namespace rr {

class DMEntry;
class DMField;
using DMFieldPtr = std::shared_ptr<DMField>;

// The change signals of one field.
class DMFieldNotifier : public QObject {
    Q_OBJECT

  signals:
    void valueChanged(const QString& value);
    void typeChanged();
    void displayedMaskedChanged(bool masked);
    void dirtyChanged(bool dirty);
};

// One value of an entry, typed by a label, at a position (idx) in the entry's field order.
// A vault holds fields by the ten thousand, so a field is a plain record; its signals live in
// a notifier made when something first asks for it.
class DMField : public DataRecord {
  public:
    ~DMField() override;
    // A new field of that label (initWithType); with a key, the stored field of that key.
    explicit DMField(DMTypePtr type = nullptr, const QString& key = {});
    // A stored field read from a row (fromRow).
    explicit DMField(StoredKey key);
    static DMFieldPtr create(DMTypePtr type, const QString& value = {});

    // The label; read from the vault on first use when only its key is known.
    DMTypePtr type() const;
    void setType(DMTypePtr type);
    const QString& type_id() const { return m_typeId; }
    void setType_id(const QString& typeKey);
    QString labelName() const;

    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    // Edits of a note's text, applied to the stored value.
    void insertString(const QString& text, int index);
    void changeTextInRange(int start, int length, const QString& replacement);

    int idx() const { return m_idx; }
    void setIdx(int idx);
    const QString& entry_id() const { return m_entryId; }
    void setEntry_id(const QString& entryKey);
    // The entry that holds this field, while one does.
    DMEntry* entry() const { return m_owner; }

    // Masked display: starts as the label's masking, toggled by the user.
    bool isDisplayedMasked() const { return m_displayedMasked; }
    void setDisplayedMasked(bool masked);
    bool isMasked() const { return m_displayedMasked; }

    // A note's title: its first line that is not blank.
    QString title() const;

    bool isPassword() const { return hasMode(DMModePasswordMode); }
    bool isPIN() const { return hasMode(DMModePINMode); }
    bool isTOTP() const { return hasMode(DMModeTOTPMode); }
    bool isURL() const { return hasMode(DMModeURLMode); }
    bool isEmail() const { return hasMode(DMModeEmailMode); }
    bool isPhone() const { return hasMode(DMModePhoneMode); }
    bool isNote() const { return hasMode(DMModeNoteMode); }
    bool isDate() const { return hasMode(DMModeDateMode); }
    bool isNumber() const { return hasMode(DMModeNumberMode); }
    bool isFetchlingAction() const { return hasMode(DMModeFetchlingActionMode); }
    bool isPlainText() const { return hasMode(DMModePlainText); }
    // Empty once white space and line breaks are trimmed.
    bool isBlank() const;
    // Values that may be offered as suggestions for other fields: never secrets or notes.
    bool supportsAutoComplete() const;

    // A copy with a fresh key, for pasting.
    DMFieldPtr copy() const;

    static QList<DMFieldPtr> fieldsForType(const QString& typeKey);
    // Fields with their labels; labels shared through typeCache.
    static QString selectClause();
    // Fields alone, for loads whose labels are all in typeCache already.
    static QString selectClauseWithoutLabels();
    // What the rows of one load share: labels by key, and texts that repeat from row to row.
    struct RowCache {
        QHash<QString, DMTypePtr> types;
        // Labels met in this load by their key's bytes: most loads use a handful of labels,
        // and a look-up by bytes makes no string per row.
        QList<std::pair<QByteArray, DMTypePtr>> seenTypes;
        SQLSharedText entryKey;
        // The entry's own key when the loader knows whose fields the rows are.
        const QString* entryKeyText = nullptr;
        SQLSharedText createdAt;
        SQLSharedText updatedAt;
    };
    static DMFieldPtr fromRow(const SQLCursor& row, RowCache& cache);

    // The field's signals (valueChanged, typeChanged, displayedMaskedChanged, dirtyChanged).
    DMFieldNotifier* notifier();

  protected:
    bool writeChanges() override;
    void didSave() override;
    void readBase() override;
    QString tableName() const override { return QStringLiteral("fields"); }
    bool applyAttribute(const QString& attribute, const QVariant& value) override;
    void dirtyDidChange(bool dirty) override;

  private:
    friend class DMEntry;
    // Stamps a field that needs writing (storing a new label first); false when it does not.
    bool prepareWrite();
    void appendRow(QVariantList& params) const;
    // Writes the fields that need it, several to a statement; answers whether any did.
    static bool writeFields(const QList<DMFieldPtr>& fields);
    void setOwner(DMEntry* owner) { m_owner = owner; }
    // The notifier when there is one and observers are to hear of changes.
    DMFieldNotifier* observers() const { return emitting() ? m_notifier.get() : nullptr; }
    bool hasMode(const QString& mode) const;
    void valueDidChange(const QString& oldValue);

    mutable DMTypePtr m_type;
    QString m_typeId;
    QString m_value;
    QString m_entryId;
    int m_idx = 0;
    bool m_displayedMasked = false;
    // Cleared by the entry when it lets the field go or is destroyed.
    DMEntry* m_owner = nullptr;
    std::unique_ptr<DMFieldNotifier> m_notifier;
};

} // namespace rr

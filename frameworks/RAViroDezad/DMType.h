#pragma once

#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DataModel.h"

#include <QHash>
#include <QList>
#include <memory>

namespace rr {

class DMType;
using DMTypePtr = std::shared_ptr<DMType>;

// A label: the vault-wide type of fields (name, mode, masked by default) and how many fields
// carry it (frequency).
class DMType : public DataModel {
    Q_OBJECT

  public:
    // A new label; with a key, the stored label of that key (initWithKey; loadBase reads it).
    explicit DMType(const QString& key = {});
    static DMTypePtr create(const QString& name, const QString& mode = DMModePlainText, bool masked = false);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& mode() const { return m_mode; }
    void setMode(const QString& mode);
    DMMode modeObject() const;
    void setModeObject(const DMMode& mode);
    bool is_masked() const { return m_masked; }
    void setIs_masked(bool masked);
    int frequency() const { return m_frequency; }
    void setFrequency(int frequency) { m_frequency = frequency; }

    // Values of these labels open in another program (browser, mail, phone).
    bool isLaunchable() const;

    // Counts the fields that carry this label (from the last scanTableColumns when there was one).
    void setupUsageCount();

    // Labels with their usage counts, most used first, or by name.
    static QList<DMTypePtr> getTypes();
    static QList<DMTypePtr> getTypesAlphabeticalSort();
    static int getCountForType(const QString& typeKey);
    // Every label by key, without usage counts (loading fields).
    static QHash<QString, DMTypePtr> typesByKey();
    // Reads the usage counts of every label in one pass, for setupUsageCount.
    static void scanTableColumns();
    // Every write ends the scan's validity.
    static void forgetUsageScan();
    static DMTypePtr typeWithKey(const QString& key);
    // The stored label of that name, or a new (unsaved) one of the default mode.
    static DMTypePtr typeWithName(const QString& name);
    static DMTypePtr typeWithName(const QString& name, bool masked);
    static DMTypePtr typeIfExistsWithName(const QString& name, const QString& mode, bool masked);
    // The oldest stored label of that mode, or a new (unsaved) one named name.
    static DMTypePtr typeWithMode(const QString& mode, const QString& name);
    // The stored label of that name, or a new one made and saved with that mode and masking.
    static DMTypePtr findOrCreateTypeWithName(const QString& name, const QString& mode, bool masked);

    // Gives every field of this label the target label and destroys this label, all in one
    // transaction: a failure on the way raises DatabaseException and leaves both labels and
    // every field as they were. The target's usage count is read again afterwards.
    void mergeInto(const DMTypePtr& target);

    static DMTypePtr fromRow(const SQLCursor& row, int first = 0);
    static QString selectColumns(const QString& alias);

  signals:
    void nameChanged(const QString& name);
    void modeObjectChanged();
    void maskedChanged(bool masked);

  protected:
    bool writeChanges() override;
    void readBase() override;
    QString tableName() const override { return QStringLiteral("types"); }
    bool applyAttribute(const QString& attribute, const QVariant& value) override;

  private:
    void assign(const SQLCursor& row, int first);

    QString m_name;
    QString m_mode = DMModePlainText;
    bool m_masked = false;
    int m_frequency = 0;
};

} // namespace rr

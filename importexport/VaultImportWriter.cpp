#include "importexport/VaultImportWriter.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVAttachmentImport.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"

namespace rr {

namespace {

const QString& modeConstant(ImportLabelMode mode)
{
    switch (mode) {
    case ImportLabelMode::PlainText:
        return DMModePlainText;
    case ImportLabelMode::Password:
        return DMModePasswordMode;
    case ImportLabelMode::Email:
        return DMModeEmailMode;
    case ImportLabelMode::URL:
        return DMModeURLMode;
    case ImportLabelMode::Phone:
        return DMModePhoneMode;
    case ImportLabelMode::PIN:
        return DMModePINMode;
    case ImportLabelMode::Number:
        return DMModeNumberMode;
    case ImportLabelMode::Date:
        return DMModeDateMode;
    case ImportLabelMode::Note:
        return DMModeNoteMode;
    case ImportLabelMode::TOTP:
        return DMModeTOTPMode;
    }
    return DMModePlainText;
}

QString cacheKey(const ImportLabel& label, const QString& name)
{
    switch (label.lookup) {
    case ImportLabel::Lookup::ByName:
    case ImportLabel::Lookup::FindOrCreate:
        return QStringLiteral("n:") + name; // both find a label by its name alone
    case ImportLabel::Lookup::ByNameMasked:
        return (label.masked ? QStringLiteral("m1:") : QStringLiteral("m0:")) + name;
    }
    return name;
}

} // namespace

VaultImportWriter::VaultImportWriter(VeilDBManager& manager) : m_manager(manager) {}

VaultImportWriter::~VaultImportWriter() = default;

void VaultImportWriter::beginImport()
{
    forgetCaches();
    // The import succeeds or fails as a whole, so its records need no savepoint each.
    m_manager.beginBulkTransaction();
}

void VaultImportWriter::commitImport()
{
    m_manager.commitTransaction();
    forgetCaches();
}

void VaultImportWriter::rollbackImport()
{
    // The cached records describe rows that are gone now.
    forgetCaches();
    m_manager.rollbackTransaction();
}

bool VaultImportWriter::isImporting() const
{
    return m_manager.inTransaction();
}

void VaultImportWriter::forgetCaches()
{
    m_categories.clear();
    m_madeCategories.clear();
    m_labels.clear();
    m_noteLabel.reset();
}

void VaultImportWriter::ensureCategory(const QString& name)
{
    category(name);
}

void VaultImportWriter::ensureLabel(const ImportLabel& importLabel)
{
    label(importLabel);
}

std::shared_ptr<DMCategory> VaultImportWriter::category(const QString& name)
{
    auto found = m_categories.constFind(name);
    if (found != m_categories.constEnd())
        return *found;
    const bool existed =
        m_manager
            .getScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM categories WHERE name = ?);"), {name})
            .toBool();
    DMCategoryPtr category = DMCategory::categoryWithName(name);
    if (!existed)
        m_madeCategories.insert(category->key());
    m_categories.insert(name, category);
    return category;
}

bool VaultImportWriter::mayChangeIcon(const DMCategory& category) const
{
    // New categories have no icon of their own, so one this import made takes the file's icon;
    // a category that was there keeps an icon the user chose, and having none, keeps none.
    if (m_madeCategories.contains(category.key()))
        return true;
    return !category.image().isEmpty() && !category.hasCustomIcon();
}

std::shared_ptr<DMType> VaultImportWriter::label(const ImportLabel& importLabel)
{
    // A nameless label would show as an empty column and an empty label in the editor.
    const QString name = importLabel.name.isEmpty() ? L("Untitled") : importLabel.name;
    const QString key = cacheKey(importLabel, name);
    auto found = m_labels.constFind(key);
    if (found != m_labels.constEnd())
        return *found;

    DMTypePtr type;
    switch (importLabel.lookup) {
    case ImportLabel::Lookup::ByName:
        type = DMType::typeWithName(name);
        break;
    case ImportLabel::Lookup::ByNameMasked:
        type = DMType::typeWithName(name, importLabel.masked);
        break;
    case ImportLabel::Lookup::FindOrCreate:
        type = DMType::findOrCreateTypeWithName(name, modeConstant(importLabel.mode), importLabel.masked);
        break;
    }
    // Stored at once, so that a later lookup of the same name finds this label, not a second one.
    if (type->isNewRecord())
        type->save();
    m_labels.insert(key, type);
    return type;
}

std::shared_ptr<DMType> VaultImportWriter::noteLabel()
{
    if (!m_noteLabel) {
        m_noteLabel = DMType::typeWithMode(DMModeNoteMode, L("Note"));
        if (m_noteLabel->isNewRecord())
            m_noteLabel->save();
    }
    return m_noteLabel;
}

void VaultImportWriter::addRecord(const ImportRecord& record)
{
    const bool isNote = record.kind == ImportRecord::Kind::Note;
    DMEntryPtr entry = DMEntry::create(isNote ? DMEntryTypeNote : DMEntryTypeEntry);
    entry->setNotifyObservers(false);
    entry->setEndSessionWhenSaving(false); // the import hands its changes to sync once, at the end
    if (record.name)
        entry->setName(*record.name);

    for (const ImportField& importField : record.fields) {
        // The data model keeps a note's text in a field of the note label.
        DMFieldPtr field =
            DMField::create(importField.label ? label(*importField.label) : noteLabel(), importField.value);
        entry->addFieldObject(field);
        if (!importField.label && record.nameFromNoteTitle)
            entry->setName(field->title());
    }
    // Through the attachment import, so names are made safe and the file type read from the contents.
    for (const ImportAttachment& attachment : record.attachments)
        entry->addAttachment(
            DMFileAttachment::createFromImport(QVAttachmentImport(attachment.name, attachment.data)));
    if (record.icon)
        entry->setImage(*record.icon);

    DMCategoryPtr entryCategory = category(record.category);
    if (record.categoryIcon && entryCategory->image() != *record.categoryIcon &&
        mayChangeIcon(*entryCategory))
        entryCategory->updateAttribute(QStringLiteral("image"), *record.categoryIcon, false);
    entry->setCategory(entryCategory);
    if (record.favorite)
        entry->setIs_favorite(*record.favorite);
    entry->save();
}

} // namespace rr

#include "tests/e2e/VaultReader.h"

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <QUrl>

namespace rr::e2e {

VaultReader::VaultReader(const QString& masterPassword)
    : m_manager(std::make_unique<VeilDBManager>(QUrl::fromLocalFile(QVDatabaseLocation::databasePath())))
{
    Error error;
    m_open = m_manager->openRurureruDatabaseWithPassword(SecureString::fromQString(masterPassword), &error);
    if (!m_open)
        m_error = error.localizedDescription();
}

VaultReader::~VaultReader()
{
    if (m_open)
        m_manager->reallyCloseDatabase();
}

QStringList VaultReader::entryNames()
{
    QStringList names;
    if (!m_open)
        return names;
    for (const SQLRow& row : m_manager->rowsFor(QStringLiteral("SELECT name FROM entries ORDER BY name, id")))
        names.append(row.value(0).toString());
    return names;
}

QStringList VaultReader::categoryIcons()
{
    QStringList categories;
    if (!m_open)
        return categories;
    for (const SQLRow& row :
         m_manager->rowsFor(QStringLiteral("SELECT name, image FROM categories ORDER BY name, id")))
        categories.append(row.value(0).toString() + QLatin1Char('=') + row.value(1).toString());
    return categories;
}

QStringList VaultReader::firstColumn(const QString& sql, const QString& entryName)
{
    QStringList values;
    if (!m_open)
        return values;
    for (const SQLRow& row : m_manager->rowsFor(sql, {entryName}))
        values.append(row.value(0).toString());
    return values;
}

QStringList VaultReader::labelNames()
{
    QStringList names;
    if (!m_open)
        return names;
    for (const SQLRow& row : m_manager->rowsFor(QStringLiteral("SELECT name FROM types ORDER BY name, id")))
        names.append(row.value(0).toString());
    return names;
}

QStringList VaultReader::fieldValues(const QString& entryName)
{
    return firstColumn(
        QStringLiteral("SELECT fields.value FROM fields JOIN entries ON entries.id = fields.entry_id "
                       "WHERE entries.name = ? ORDER BY entries.id, fields.idx"),
        entryName);
}

QStringList VaultReader::attachmentNames(const QString& entryName)
{
    return firstColumn(
        QStringLiteral("SELECT attachments.name FROM attachments JOIN entries ON entries.id = "
                       "attachments.entry_id WHERE entries.name = ? ORDER BY entries.id, attachments.idx"),
        entryName);
}

bool VaultReader::attachFile(const QString& entryName, const QString& fileName, const QByteArray& contents,
                             const QString& mimeType)
{
    if (!m_open)
        return false;
    const QVariant key = m_manager->getScalar(
        QStringLiteral("SELECT id FROM entries WHERE name = ? ORDER BY id LIMIT 1"), {entryName});
    if (key.isNull())
        return false;
    DataModel::setManager(m_manager.get());
    const DMEntryPtr entry = DMEntry::entryWithKey(key.toString());
    const bool saved = entry != nullptr;
    if (entry) {
        entry->loadAssociations();
        entry->addAttachment(DMFileAttachment::create(fileName, contents, mimeType));
        entry->save();
    }
    DataModel::setManager(nullptr);
    return saved;
}

} // namespace rr::e2e

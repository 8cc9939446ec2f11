/*
 * Opens the vault database directly with a master password, so that a test can check what was
 * stored or seed it beforehand. The listing methods pass their SQL through firstColumn(), which
 * flattens the rows to strings. The two methods that add records go through the data model
 * instead, lending it this reader's manager for the length of the call. The sync key methods build
 * a short-lived engine on the same manager. Without an open vault, lists and keys come back empty
 * and the other calls answer false.
 */
#include "tests/e2e/VaultReader.h"

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <QUrl>

namespace rr::e2e {

// The path is looked up once, here, so a later change of home does not move this reader. A failed
// opening leaves only m_open and m_error to tell of it.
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

QStringList VaultReader::firstColumn(const QString& sql, const QVariantList& params)
{
    QStringList values;
    if (!m_open)
        return values;
    for (const SQLRow& row : m_manager->rowsFor(sql, params))
        values.append(row.value(0).toString());
    return values;
}

QStringList VaultReader::entryNames()
{
    // The id breaks ties, so records sharing a name keep a repeatable order.
    return firstColumn(QStringLiteral("SELECT name FROM entries ORDER BY name, id"));
}

QStringList VaultReader::categoryIcons()
{
    // Joining NULL with || would make the whole text NULL, hence ifnull: a category "Mail" without
    // an image gives "Mail=".
    return firstColumn(
        QStringLiteral("SELECT name || '=' || ifnull(image, '') FROM categories ORDER BY name, id"));
}

QStringList VaultReader::entryIcons()
{
    return firstColumn(
        QStringLiteral("SELECT name || '=' || ifnull(image, '') FROM entries ORDER BY name, id"));
}

QStringList VaultReader::fieldValues(const QString& entryName)
{
    return firstColumn(
        QStringLiteral("SELECT fields.value FROM fields JOIN entries ON entries.id = fields.entry_id "
                       "WHERE entries.name = ? ORDER BY entries.id, fields.idx"),
        {entryName});
}

QStringList VaultReader::categoryNames(const QString& entryName)
{
    // The inner join drops entries without a matching category, so the list can be shorter than
    // the number of entries with that name.
    return firstColumn(
        QStringLiteral("SELECT categories.name FROM entries JOIN categories ON categories.id = "
                       "entries.category_id WHERE entries.name = ? ORDER BY entries.id"),
        {entryName});
}

QStringList VaultReader::favoriteNames()
{
    return firstColumn(QStringLiteral("SELECT name FROM entries WHERE is_favorite ORDER BY name, id"));
}

QStringList VaultReader::labelNames()
{
    return firstColumn(QStringLiteral("SELECT name FROM types ORDER BY name, id"));
}

QStringList VaultReader::attachmentNames(const QString& entryName)
{
    return firstColumn(
        QStringLiteral("SELECT attachments.name FROM attachments JOIN entries ON entries.id = "
                       "attachments.entry_id WHERE entries.name = ? ORDER BY entries.id, attachments.idx"),
        {entryName});
}

bool VaultReader::attachFile(const QString& entryName, const QString& fileName, const QByteArray& contents,
                             const QString& mimeType)
{
    if (!m_open)
        return false;
    const QVariant key = m_manager->getScalar(
        QStringLiteral("SELECT id FROM entries WHERE name = ? ORDER BY id LIMIT 1"), {entryName});
    // Leaves before the data model's shared manager is touched.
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
    // The data model holds the manager statically, while this reader owns it; clearing it keeps no
    // pointer that would outlive the reader.
    DataModel::setManager(nullptr);
    return saved;
}

bool VaultReader::addImageRecord(const QString& name, const QString& fileName, const QByteArray& contents)
{
    if (!m_open)
        return false;
    DataModel::setManager(m_manager.get());
    const DMEntryPtr record = DMEntry::create(DMEntryTypeImage);
    record->setName(name);
    record->addAttachment(DMFileAttachment::create(fileName, contents, QStringLiteral("image/png")));
    record->save();
    DataModel::setManager(nullptr);
    return true;
}

bool VaultReader::setSyncKey(const QByteArray& key)
{
    if (!m_open)
        return false;
    QVSyncEngine engine(*m_manager);
    engine.prepare();
    engine.setSyncKey(
        SecureBytes(reinterpret_cast<const uint8_t*>(key.constData()), std::size_t(key.size())));
    // Asks the engine again rather than assuming the key was taken.
    return engine.hasSyncKey();
}

QByteArray VaultReader::syncKey()
{
    if (!m_open)
        return {};
    const SecureBytes key = QVSyncEngine(*m_manager).syncKey();
    // Copies the bytes, since the SecureBytes they come from ends with this call.
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
}

bool VaultReader::hasSyncKey()
{
    // The order matters: no engine is built on a manager that failed to open.
    return m_open && QVSyncEngine(*m_manager).hasSyncKey();
}

} // namespace rr::e2e

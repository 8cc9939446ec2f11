#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace rr {
class VeilDBManager;
}

namespace rr::e2e {

// The records as the vault file holds them, read with the program's own engine once the
// program has quit (the file is never opened by two at once).
class VaultReader {
  public:
    // The vault under the current RURURERU_HOME.
    explicit VaultReader(const QString& masterPassword);
    ~VaultReader();

    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }

    // Names of entries and notes, sorted.
    QStringList entryNames();
    // "name=icon" of every category, sorted by name (an icon the category has none of is empty).
    QStringList categoryIcons();
    // The same of every entry and note.
    QStringList entryIcons();
    // The field values of every entry of that name, in field order, entries one after the other.
    QStringList fieldValues(const QString& entryName);
    // The category name of every entry of that name, entries in the same order.
    QStringList categoryNames(const QString& entryName);
    // Names of the entries and notes marked as favourites, sorted.
    QStringList favoriteNames();
    // Names of the labels, sorted.
    QStringList labelNames();
    // The attachment names of every entry of that name, in order.
    QStringList attachmentNames(const QString& entryName);

    // Seeds the vault before the program starts, through the data model as the program would
    // store it: a file attached to the first entry of that name. NO when there is no such entry.
    bool attachFile(const QString& entryName, const QString& fileName, const QByteArray& contents,
                    const QString& mimeType);
    // Seeds an image record of that name whose picture is the file.
    bool addImageRecord(const QString& name, const QString& fileName, const QByteArray& contents);

    // Gives the vault a sync key before the program starts: what the sync-key set-up would store.
    bool setSyncKey(const QByteArray& key);
    // The vault's sync key; empty without one.
    QByteArray syncKey();
    bool hasSyncKey();

  private:
    // The first column of the query's rows, as text; nothing while the vault is not open.
    QStringList firstColumn(const QString& sql, const QVariantList& params = {});

    std::unique_ptr<VeilDBManager> m_manager;
    bool m_open = false;
    QString m_error;
};

} // namespace rr::e2e

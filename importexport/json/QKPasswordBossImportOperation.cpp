#include "importexport/json/QKPasswordBossImportOperation.h"

#include "importexport/CSVText.h"
#include "importexport/ImportServiceError.h"
#include "importexport/json/JSONImportError.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QSet>
#include <algorithm>

namespace rr {

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString labelForKey(const QString& key)
{
    if (key == u"notes")
        return QStringLiteral("note");
    if (key == u"bank_phone" || key == u"phoneNumber")
        return QStringLiteral("phone");
    return key;
}

} // namespace

QKPasswordBossImportOperation::QKPasswordBossImportOperation(QUrl importURL)
    : QVImportOperation(std::move(importURL))
{
}

QString QKPasswordBossImportOperation::operationName() const
{
    return L("Import PasswordBoss JSON");
}

QHash<QString, QString>
QKPasswordBossImportOperation::folderPaths(const std::vector<PasswordBossFolder>& folders)
{
    // A parent is the first folder with that identifier.
    QHash<QString, const PasswordBossFolder*> firstWithIdentifier;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        firstWithIdentifier.insert(text(it->identifier), &*it);

    QHash<QString, QString> paths;
    for (const PasswordBossFolder& folder : folders) {
        QStringList names{text(folder.name)};
        QSet<const PasswordBossFolder*> visited{&folder};
        for (const PasswordBossFolder* reached = &folder; reached->parent;) {
            const QString parent = text(*reached->parent);
            const PasswordBossFolder* next = firstWithIdentifier.value(parent);
            if (!next)
                throw NamedException(
                    QStringLiteral("PasswordBossImportException"),
                    L("Folder %1 names an unknown parent %2").arg(text(reached->identifier), parent));
            // The file's parent links may loop and never reach a root: the walk stops at the
            // first folder met twice, so the path holds each folder of the loop once.
            if (visited.contains(next)) {
                QVLog(
                    QStringLiteral("PasswordBoss folder %1 has a cycle in its parents; its path stops there")
                        .arg(text(folder.identifier)));
                break;
            }
            visited.insert(next);
            names.append(text(next->name));
            reached = next;
        }
        std::reverse(names.begin(), names.end());
        paths.insert(text(folder.identifier), names.join(u'/'));
    }
    return paths;
}

bool QKPasswordBossImportOperation::readInto(ImportSink& sink, Error* error)
{
    json::LoadError failure;
    const std::optional<PasswordBossExport> data =
        PasswordBossExport::loadExportFromFile(localPathForLoader(importURL()), &failure);
    if (!data) {
        const Error decodeError = errorForJSONLoadFailure(failure);
        QVLog(QStringLiteral(
                  "Unable to decode PasswordBoss JSON data, perhaps the format has changed? Error: %1")
                  .arg(decodeError.fullText()));
        if (error)
            *error = decodeError;
        return false;
    }
    const std::vector<PasswordBossFolder> noFolders;
    const auto& folders = data->folders ? *data->folders : noFolders;
    const QHash<QString, QString> paths = folderPaths(folders);
    // Every folder becomes a category, also one that holds no item.
    for (const PasswordBossFolder& folder : folders)
        sink.ensureCategory(paths.value(text(folder.identifier)));

    const size_t itemCount = data->items ? data->items->size() : 0;
    if (hasDelegate())
        reportProgressMaximum(float(itemCount));
    if (data->items)
        for (const PasswordBossItem& item : *data->items) {
            sink.addRecord(recordForItem(item, paths));
            reportIncrement(1);
        }
    return true;
}

ImportRecord QKPasswordBossImportOperation::recordForItem(const PasswordBossItem& item,
                                                          const QHash<QString, QString>& paths) const
{
    const PasswordBossIdentifier noIdentifiers;
    const PasswordBossIdentifier& identifiers = item.identifiers ? *item.identifiers : noIdentifiers;
    auto identifier = [&](const std::string& key) -> std::optional<QString> {
        if (const std::string* value = identifiers.objectForKey(key))
            return text(*value);
        return std::nullopt;
    };

    ImportRecord record;
    record.name = item.name ? text(*item.name) : identifier("name").value_or(QString());
    // An unknown folder, or an item with neither folder nor type, lands in "Untitled".
    QString category = item.folder ? paths.value(text(*item.folder))
                       : item.type ? text(*item.type)
                                   : QString();
    record.category = category.isEmpty() ? L("Untitled") : category;
    const std::optional<QString> favorite = identifier("favorite");
    record.favorite = favorite && textBoolValue(*favorite);

    QStringList keys;
    for (const std::string& key : identifiers.allKeys())
        keys << text(key);
    // Ignoring case, then exactly, so that keys equal but for case keep one order.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    for (const QString& key : keys) {
        if (key == u"name" || key == u"favorite" || key == u"type")
            continue;
        record.addField(ImportLabel::named(labelForKey(key)),
                        identifier(key.toStdString()).value_or(QString()));
    }
    if (item.login_url)
        record.addField(ImportLabel::named(QStringLiteral("website")), text(*item.login_url));
    return record;
}

} // namespace rr

/*
 * Turns a PasswordBoss export into records whose categories are full folder paths such as
 * "Work/Servers". readInto decodes the file, has folderPaths resolve the parent links into one
 * path per identifier, registers each path as a category and then adds one record per item through
 * recordForItem. A broken file makes readInto return false, but folders that break a limit or name
 * an unknown parent make folderPaths throw, and readInto lets that exception pass. Both happen
 * before the sink receives anything.
 */
#include "importexport/json/QKPasswordBossImportOperation.h"

#include "importexport/CSVText.h"
#include "importexport/ImportServiceError.h"
#include "importexport/json/JSONImportError.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <optional>
#include <vector>

namespace rr {

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Renames a few keys for display. Apply it only to the label: values are still looked up under the
// original key.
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

// Gives each folder identifier its path from the root, joined with "/". Throws a NamedException
// for a name that is too long, an unknown parent, nesting that is too deep or paths that are too
// long in total. A loop of parents is accepted and cut.
QHash<QString, QString>
QKPasswordBossImportOperation::folderPaths(const std::vector<PasswordBossFolder>& folders)
{
    const auto failure = [](const QString& reason) {
        return NamedException(QStringLiteral("PasswordBossImportException"), reason);
    };
    const qsizetype count = qsizetype(folders.size());
    // A parent is the first folder with that identifier.
    QHash<QString, qsizetype> firstWithIdentifier;
    // Runs backwards because insert replaces an earlier entry: if folders 0 and 3 share an
    // identifier, 3 is stored first and 0 then takes its place.
    for (qsizetype index = count - 1; index >= 0; --index) {
        const PasswordBossFolder& folder = folders[size_t(index)];
        if (text(folder.name).size() > kMaxFolderNameLength)
            throw failure(L("Folder %1 has a name longer than %2 characters")
                              .arg(text(folder.identifier))
                              .arg(kMaxFolderNameLength));
        firstWithIdentifier.insert(text(folder.identifier), index);
    }
    // Empty means the folder is a root. An identifier that is not in the export throws, so a
    // returned index is valid for folders and pathOf.
    const auto parentOf = [&](qsizetype index) -> std::optional<qsizetype> {
        const PasswordBossFolder& folder = folders[size_t(index)];
        if (!folder.parent)
            return std::nullopt;
        const auto found = firstWithIdentifier.constFind(text(*folder.parent));
        if (found == firstWithIdentifier.constEnd())
            throw failure(
                L("Folder %1 names an unknown parent %2").arg(text(folder.identifier), text(*folder.parent)));
        return *found;
    };
    const auto tooDeep = [&](qsizetype index) {
        return failure(L("Folder %1 is nested more than %2 folders deep")
                           .arg(text(folders[size_t(index)].identifier))
                           .arg(kMaxFolderDepth));
    };

    // Each folder's path is made once, from its parent's: a walk up stops at the first folder
    // whose path is known, so a deep tree costs what its paths take, never the square of its depth.
    struct Path {
        // The depth is the number of folder names in the path, so a root has depth 1.
        QString text;
        int depth = 0;
    };
    // An empty entry means the path is not known yet; the walks below rely on this to know where
    // to stop.
    std::vector<std::optional<Path>> pathOf(static_cast<size_t>(count));
    qsizetype allPathsLength = 0;
    // The one place where paths are stored, so the running total covers them all. The length is
    // added before path is moved from, and the limit is checked before the path is kept.
    const auto assign = [&](qsizetype index, QString path, int depth) {
        allPathsLength += path.size();
        if (allPathsLength > kMaxFolderPathsLength)
            throw failure(
                L("The folders' paths are longer than %1 characters together").arg(kMaxFolderPathsLength));
        pathOf[size_t(index)] = Path{std::move(path), depth};
    };
    // chain lists folders from the starting one upwards, and positionOnChain gives each one's
    // place there, so meeting a folder again is noticed without searching the chain.
    std::vector<qsizetype> chain;
    QHash<qsizetype, qsizetype> positionOnChain;
    for (qsizetype start = 0; start < count; ++start) {
        if (pathOf[size_t(start)])
            continue;
        // Up from this folder through the folders without a path yet.
        chain.clear();
        positionOnChain.clear();
        // The walk ends in one of three ways: at a root with both values empty, at a folder whose
        // path is known, or back on its own chain with loopStart set to the place where the loop
        // begins.
        std::optional<qsizetype> known;
        std::optional<qsizetype> loopStart;
        for (qsizetype reached = start;;) {
            positionOnChain.insert(reached, qsizetype(chain.size()));
            chain.push_back(reached);
            // Checked at each step, so a long chain is given up as soon as it passes the limit and
            // not after it has been walked to its end.
            if (qsizetype(chain.size()) > kMaxFolderDepth)
                throw tooDeep(start);
            const std::optional<qsizetype> parent = parentOf(reached);
            if (!parent)
                break;
            if (pathOf[size_t(*parent)]) {
                known = parent;
                break;
            }
            if (positionOnChain.contains(*parent)) {
                loopStart = positionOnChain.value(*parent);
                break;
            }
            reached = *parent;
        }
        // The starting folder lies deepest: a known parent at depth 2 and a chain of 3 put it at
        // depth 5. Checking that one folder covers the whole chain.
        const int baseDepth = known ? pathOf[size_t(*known)]->depth : 0;
        if (baseDepth + qsizetype(chain.size()) > kMaxFolderDepth)
            throw tooDeep(start);
        // The number of chain entries, counted from the start, that still need a path.
        qsizetype below = qsizetype(chain.size());
        if (loopStart) {
            // The parent links loop and never reach a root: the path of a folder on the loop
            // holds each folder of the loop once, from the one its walk would meet twice.
            QVLog(QStringLiteral("PasswordBoss folder %1 has a cycle in its parents; its path stops there")
                      .arg(text(folders[size_t(start)].identifier)));
            // For the chain x, a, b, c where c's parent is a, loopStart is 1 and loopLength is 3.
            // Folder a gets "c/b/a" and b gets "a/c/b": each path ends in the folder's own name,
            // and the remainder wraps the walk round the loop.
            const qsizetype loopLength = below - *loopStart;
            for (qsizetype member = *loopStart; member < below; ++member) {
                QStringList names;
                for (qsizetype step = loopLength - 1; step >= 0; --step)
                    names.append(text(
                        folders[size_t(chain[size_t(*loopStart + (member - *loopStart + step) % loopLength)])]
                            .name));
                assign(chain[size_t(member)], names.join(u'/'), int(loopLength));
            }
            // Only the folders hanging below the loop remain; in the example x becomes "c/b/a/x".
            below = *loopStart;
        }
        // Goes from the top down, so a parent's path exists before its child needs it. For leaf,
        // mid, root the paths are made as "root", "root/mid" and "root/mid/leaf".
        for (qsizetype position = below - 1; position >= 0; --position) {
            const qsizetype index = chain[size_t(position)];
            const QString name = text(folders[size_t(index)].name);
            const std::optional<qsizetype> parent = parentOf(index);
            if (!parent) {
                assign(index, name, 1);
                continue;
            }
            const Path& above = *pathOf[size_t(*parent)];
            assign(index, above.text + u'/' + name, above.depth + 1);
        }
    }

    // Each entry of pathOf is filled by now, since the loop above either gave a folder its path or
    // threw.
    QHash<QString, QString> paths;
    for (qsizetype index = 0; index < count; ++index)
        paths.insert(text(folders[size_t(index)].identifier), pathOf[size_t(index)]->text);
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
    // Must outlive the reference below, which is bound to it when the export has no folders.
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

// Builds the record without touching the sink. Values come from the item's own members and from
// its identifiers map; an item without the map is handled as if it were empty.
ImportRecord QKPasswordBossImportOperation::recordForItem(const PasswordBossItem& item,
                                                          const QHash<QString, QString>& paths) const
{
    const PasswordBossIdentifier noIdentifiers;
    const PasswordBossIdentifier& identifiers = item.identifiers ? *item.identifiers : noIdentifiers;
    // Keeps a missing key apart from a key with an empty value; each caller chooses its own
    // default for the missing one.
    auto identifier = [&](const std::string& key) -> std::optional<QString> {
        if (const std::string* value = identifiers.objectForKey(key))
            return text(*value);
        return std::nullopt;
    };

    ImportRecord record;
    // The item's own name wins whenever it is present, even if empty; the map is asked only when
    // it is absent.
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
        // The first two belong to the record's name and favorite mark, and the type is no field
        // either, so none of them is repeated here.
        if (key == u"name" || key == u"favorite" || key == u"type")
            continue;
        record.addField(ImportLabel::named(labelForKey(key)),
                        identifier(key.toStdString()).value_or(QString()));
    }
    // Held outside the map, so it takes no part in the sorting and comes last.
    if (item.login_url)
        record.addField(ImportLabel::named(QStringLiteral("website")), text(*item.login_url));
    return record;
}

} // namespace rr

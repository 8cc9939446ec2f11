/*
 * Brings a vault's database to a wanted schema version and fills it with built-in modes, labels
 * and sample records. migrate() plans the whole chain of steps before it writes, then runs it in
 * one transaction. It has to come before the two install methods, which insert into the tables it
 * creates; installInitialData() comes before installSampleData(), whose bundled script refers to
 * the built-in labels. Each of the three does its database work inside the manager's inQueue().
 * Before the bundled script runs, its ###key### markers are replaced by translated, quoted text.
 */
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"

#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace rr {

namespace {

// Keys are record GUIDs (text); time stamps are UTC text "YYYY-MM-DD HH:MM:SS", so that they
// compare with SQLite's date('now') in the smart groups. Foreign keys are checked at commit,
// so a transaction may write parents and children in any order.
const char* const kSchema31 = R"SQL(
CREATE TABLE categories (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    image TEXT,
    has_custom_icon INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX categories_by_name ON categories (name COLLATE NOCASE);

CREATE TABLE modes (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL
);

CREATE TABLE types (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    mode TEXT NOT NULL DEFAULT 'field' REFERENCES modes (id) DEFERRABLE INITIALLY DEFERRED,
    is_masked INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX types_by_name ON types (name COLLATE NOCASE);

CREATE TABLE entries (
    id TEXT PRIMARY KEY NOT NULL,
    category_id TEXT REFERENCES categories (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    type INTEGER NOT NULL DEFAULT 0 CHECK (type IN (0, 1, 2)),
    name TEXT NOT NULL DEFAULT '',
    image TEXT,
    is_favorite INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX entries_by_category ON entries (category_id, name COLLATE NOCASE);
CREATE INDEX entries_favorites ON entries (is_favorite) WHERE is_favorite = 1;
CREATE INDEX entries_by_kind ON entries (type, created_at);
CREATE INDEX entries_by_update ON entries (updated_at);

CREATE TABLE fields (
    id TEXT PRIMARY KEY NOT NULL,
    entry_id TEXT NOT NULL REFERENCES entries (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    type_id TEXT NOT NULL REFERENCES types (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    value TEXT NOT NULL DEFAULT '',
    idx INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
-- Holds the values too, so that search reads this narrow index instead of the table.
CREATE INDEX fields_by_entry ON fields (entry_id, idx, value);
CREATE INDEX fields_by_type ON fields (type_id);

-- The file contents come last in the row, so that listing attachments reads no content pages.
CREATE TABLE attachments (
    id TEXT PRIMARY KEY NOT NULL,
    entry_id TEXT NOT NULL REFERENCES entries (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    name TEXT NOT NULL DEFAULT '',
    mime_type TEXT NOT NULL DEFAULT '',
    file_type INTEGER NOT NULL DEFAULT 2,
    idx INTEGER NOT NULL DEFAULT 0,
    size INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    compressed INTEGER NOT NULL DEFAULT 0,
    thumbnail BLOB,
    data BLOB
);
CREATE INDEX attachments_by_entry ON attachments (entry_id, idx);

CREATE TABLE touch_history (
    entry_id TEXT PRIMARY KEY NOT NULL REFERENCES entries (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    touched_at TEXT NOT NULL
);
CREATE INDEX touch_history_by_time ON touch_history (touched_at);

-- Rows of settings kept inside the vault. Older vaults hold rows without id and duplicate
-- rows, which the application repairs once; no constraint here may reject them.
CREATE TABLE preferences (
    id TEXT,
    scope TEXT,
    name TEXT,
    value TEXT
);
CREATE INDEX preferences_by_name ON preferences (name, scope);
)SQL";

// Fixed keys for the built-in labels: the sample data refers to them, and two devices that
// create their vaults separately agree on them when they sync.
struct BuiltInLabel {
    const char* key;
    // Source text, passed through L() when the row is inserted; the vault stores the result, so a
    // later change of language leaves the row as it is.
    const char* name;
    // Has to be the id of a row in modes, which types.mode references.
    const char* mode;
    bool masked;
};
// QT_TRANSLATE_NOOP only marks the names for the translation tools and leaves the literals
// unchanged. Rows are matched by key, so a changed key would add a second label to vaults that
// already hold the old one.
const BuiltInLabel kBuiltInLabels[] = {
    {"5B4C7D1E-0001-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Username"), "field", false},
    {"5B4C7D1E-0002-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Password"), "password", true},
    {"5B4C7D1E-0003-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Website"), "url", false},
    {"5B4C7D1E-0004-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Email"), "email", false},
    {"5B4C7D1E-0005-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Note"), "note", false},
    {"5B4C7D1E-0006-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "2-Step Code"), "totp", false},
    {"5B4C7D1E-0007-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "PIN"), "pin", true},
    {"5B4C7D1E-0008-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Phone"), "phone", false},
    {"5B4C7D1E-0009-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Number"), "number", false},
    {"5B4C7D1E-000A-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Date"), "date", false},
    {"5B4C7D1E-000B-4A6B-9C2D-52555255524C", QT_TRANSLATE_NOOP("Rurureru", "Fetchling Action"), "fetchling",
     false},
};

// translate() returns the source text when it finds no translation, so an unknown marker keeps its
// own wording.
QString defaultLookup(const QString& key)
{
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate("Rurureru", utf8.constData());
}

// Where a marker sits: inside a quoted SQL literal or outside one (comments skipped).
class LiteralTracker {
  public:
    explicit LiteralTracker(const QString& sql) : m_sql(sql) {}
    bool insideLiteralAt(qsizetype position)
    {
        // The scan resumes where the last call stopped, so positions must be asked for in
        // ascending order; in return the whole text is walked just once.
        for (; m_position < position; ++m_position) {
            const QChar c = m_sql.at(m_position);
            // Quotes inside a comment do not count: the apostrophe in "-- don't" opens no literal.
            // The line's end closes the comment.
            if (m_inComment) {
                m_inComment = c != QLatin1Char('\n');
            } else if (c == QLatin1Char('\'')) {
                // A doubled quote flips the state twice and so leaves it unchanged: after 'it''s
                // the scan is still inside the literal.
                m_inLiteral = !m_inLiteral;
            } else if (!m_inLiteral && c == QLatin1Char('-') && m_position + 1 < m_sql.size() &&
                       m_sql.at(m_position + 1) == QLatin1Char('-')) {
                m_inComment = true;
            }
        }
        return m_inLiteral;
    }
    // A marker's own text is replaced whole; its characters change no state.
    void skipTo(qsizetype position) { m_position = position; }

  private:
    // Held by reference, so the SQL text must outlive the tracker.
    const QString& m_sql;
    // The next character to scan; the two flags below describe the state just before it.
    qsizetype m_position = 0;
    bool m_inLiteral = false;
    bool m_inComment = false;
};

} // namespace

SkeinSchemaManager::SkeinSchemaManager(VeilDBManager& manager) : SkeinSchemaManager(manager, migrationSteps())
{
}

SkeinSchemaManager::SkeinSchemaManager(VeilDBManager& manager, std::vector<SchemaMigrationStep> steps)
    : m_manager(manager), m_steps(std::move(steps))
{
}

// The list is built on the first call and shared by reference afterwards.
const std::vector<SchemaMigrationStep>& SkeinSchemaManager::migrationSteps()
{
    // A new vault (version 0) gets the whole schema; later versions add a step each.
    static const std::vector<SchemaMigrationStep> steps = {
        {0, 31, QString::fromUtf8(kSchema31)},
    };
    return steps;
}

void SkeinSchemaManager::migrate(int version)
{
    m_manager.inQueue([&] {
        // Read inside the queued block, together with the changes that depend on it.
        const int current = m_manager.schemaVersion();
        if (current == version)
            return;
        // Steps only lead upwards, so a newer vault is refused before anything is written to it.
        if (current > version) {
            throw DatabaseException(
                L("This vault was written by a newer version of Rurureru (schema %1). This version reads "
                  "schema %2 and older; update Rurureru to open it.")
                    .arg(current)
                    .arg(version));
        }
        // The path is complete before the transaction starts, so a version that cannot be reached
        // throws with the vault untouched.
        std::vector<const SchemaMigrationStep*> path;
        for (int at = current; at < version;) {
            const SchemaMigrationStep* next = nullptr;
            // Takes the longest step from this version that does not pass the target. With steps 0
            // to 31, 31 to 32 and 31 to 33 and a target of 33, the path is 0 to 31, then 31 to 33.
            // A choice is not revisited, so the list must offer a way on from wherever the longest
            // step lands, and each step must raise the version for the loop to end.
            for (const auto& step : m_steps)
                if (step.fromVersion == at && step.toVersion <= version &&
                    (!next || step.toVersion > next->toVersion))
                    next = &step;
            if (!next)
                throw DatabaseException(L("This vault's schema (version %1) cannot be brought to version %2.")
                                            .arg(current)
                                            .arg(version));
            // Points into m_steps, which must not change until the path has been run.
            path.push_back(next);
            at = next->toVersion;
        }
        QVLog(QStringLiteral("Migrating the vault schema from version %1 to %2").arg(current).arg(version));
        // One transaction spans all the steps, and each version number is written along with its
        // script. A script that throws leaves the block before commit() is reached.
        DatabaseTransaction transaction(m_manager);
        for (const auto* step : path) {
            m_manager.executeScript(step->sql);
            m_manager.setSchemaVersion(step->toVersion);
        }
        transaction.commit();
    });
}

void SkeinSchemaManager::installInitialData()
{
    m_manager.inQueue([&] {
        DatabaseTransaction transaction(m_manager);
        // OR IGNORE leaves a row whose id exists as it is, so this method can run again on a
        // filled vault without duplicates, and a label renamed there keeps its name.
        for (const DMMode& mode : DMMode::builtInModes())
            m_manager.execute(QStringLiteral("INSERT OR IGNORE INTO modes (id, name) VALUES (?, ?);"),
                              {mode.value(), mode.name()});
        // These inserts need rr_timestamp() to be registered on the connection.
        for (const auto& label : kBuiltInLabels)
            m_manager.execute(
                QStringLiteral("INSERT OR IGNORE INTO types (id, name, mode, is_masked, created_at, "
                               "updated_at) VALUES (?, ?, ?, ?, rr_timestamp(), rr_timestamp());"),
                {QString::fromLatin1(label.key), L(label.name), QString::fromLatin1(label.mode),
                 label.masked});
        transaction.commit();
    });
}

// A text set here replaces the bundled script and is run as it stands, with no markers translated.
// An empty one brings the bundled script back.
void SkeinSchemaManager::setInitialDataSQL(const QString& sql)
{
    m_initialDataSQL = sql;
}

void SkeinSchemaManager::installSampleData()
{
    const QString sql =
        m_initialDataSQL.isEmpty() ? translateInitialData(bundledInitialDataSQL()) : m_initialDataSQL;
    // Also reached when the bundled script could not be opened; no transaction is started for it.
    if (sql.trimmed().isEmpty())
        return;
    m_manager.inQueue([&] {
        DatabaseTransaction transaction(m_manager);
        m_manager.executeScript(sql);
        transaction.commit();
    });
}

QString SkeinSchemaManager::bundledInitialDataSQL()
{
    QFile file(QStringLiteral(":/datamodel/RurureruInitialData.sql"));
    // A missing resource is logged and gives an empty string, which installSampleData() takes as
    // nothing to install, not as an error.
    if (!file.open(QIODevice::ReadOnly)) {
        QVLog("The bundled sample data is missing");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Fits each translation to its place in the SQL. If lookup gives L'heure for Time, both
// '###Time###' and a bare ###Time### end up as 'L''heure': the first already has its outer quotes,
// the second receives them. Without a lookup the application's translations are used.
QString SkeinSchemaManager::translateInitialData(const QString& sql,
                                                 const std::function<QString(const QString&)>& lookup)
{
    // The lazy match ends a key at the nearest ###, so two markers on a line stay separate, and
    // [\s\S] lets a key run over several lines.
    static const QRegularExpression marker(QStringLiteral("(###)([\\s\\S]*?)(###)"),
                                           QRegularExpression::CaseInsensitiveOption);
    LiteralTracker tracker(sql);
    QString result;
    result.reserve(sql.size());
    qsizetype copied = 0;
    auto matches = marker.globalMatch(sql);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString key = match.captured(2);
        QString text = lookup ? lookup(key) : defaultLookup(key);
        // An empty translation falls back to the key, so a marker does not vanish from the data.
        if (text.isEmpty())
            text = key;
        // Needed in both cases, since the text ends up within a literal either way; a single
        // apostrophe would end it early.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        // Asked with the position in the source, not in the result, whose length differs once a
        // marker has been replaced.
        const bool inside = tracker.insideLiteralAt(match.capturedStart());
        // Copies the untouched SQL between the previous marker and this one.
        result += QStringView(sql).mid(copied, match.capturedStart() - copied);
        result += inside ? text : QLatin1Char('\'') + text + QLatin1Char('\'');
        copied = match.capturedEnd();
        // Skips the key's own characters: the apostrophe in ###Don't### would otherwise flip the
        // literal state for the rest of the script.
        tracker.skipTo(copied);
    }
    // The tail after the last marker; with no markers at all this is the whole input, unchanged.
    result += QStringView(sql).mid(copied);
    return result;
}

} // namespace rr

/*
 * Feeds files to an import and turns what comes out into strings that tests can compare. The sink
 * holds an open import's categories, labels and records in pending lists, which a commit appends
 * to the committed lists and a rollback drops. The delegate logs its callbacks as short event
 * texts. An import run connects both to one operation and waits until that operation has ended.
 */
#include "tests/importexport/ImportTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace rr::test {

QUrl fixture(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral(RR_IMPORT_FIXTURES "/") + QString::fromUtf8(name));
}

// Each call gets a folder of its own, so equal names do not collide. The static list keeps the
// folders until the program exits, so the returned URL stays usable after this function ends.
QUrl writeTemporaryFile(const QByteArray& bytes, const QString& name)
{
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    const QString path = folders.back()->filePath(name);
    QFile file(path);
    // The byte count is compared too, so a short write stops the test program instead of handing a
    // truncated file to an import.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a temporary import file");
    return QUrl::fromLocalFile(path);
}

namespace {
const char* modeName(ImportLabelMode mode)
{
    switch (mode) {
    case ImportLabelMode::PlainText:
        return "plain";
    case ImportLabelMode::Password:
        return "password";
    case ImportLabelMode::Email:
        return "email";
    case ImportLabelMode::URL:
        return "url";
    case ImportLabelMode::Phone:
        return "phone";
    case ImportLabelMode::PIN:
        return "pin";
    case ImportLabelMode::Number:
        return "number";
    case ImportLabelMode::Date:
        return "date";
    case ImportLabelMode::Note:
        return "note";
    case ImportLabelMode::TOTP:
        return "totp";
    }
    return "?";
}

QString visible(QString text)
{
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}
} // namespace

QString describe(const ImportLabel& label)
{
    // A label looked up by name prints its name alone, while one that may be created also shows
    // its mode, for example Email{email} or Password{password,masked}.
    switch (label.lookup) {
    case ImportLabel::Lookup::ByName:
        return label.name;
    case ImportLabel::Lookup::ByNameMasked:
        return label.name + (label.masked ? "{masked}" : "{unmasked}");
    case ImportLabel::Lookup::FindOrCreate:
        return label.name + '{' + modeName(label.mode) + (label.masked ? ",masked}" : "}");
    }
    return {};
}

QString describe(const ImportRecord& record)
{
    QString text = record.kind == ImportRecord::Kind::Note ? "note " : "entry ";
    // The note title flag wins over a name. An empty name prints as "" and an absent one as -, so
    // a test can tell them apart.
    text += record.nameFromNoteTitle ? QStringLiteral("(title)")
            : record.name            ? '"' + *record.name + '"'
                                     : QStringLiteral("-");
    text += " [" + record.category + ']';
    if (record.icon)
        text += " icon=" + *record.icon;
    if (record.categoryIcon)
        text += " categoryIcon=" + *record.categoryIcon;
    // An unset favorite prints nothing, which keeps it distinct from an explicit false, printed as
    // unfav.
    if (record.favorite)
        text += *record.favorite ? " fav" : " unfav";
    QStringList fields;
    for (const ImportField& field : record.fields)
        fields << (field.label ? describe(*field.label) : QStringLiteral("<note>")) + '=' +
                      visible(field.value);
    if (!fields.isEmpty())
        text += ": " + fields.join(QStringLiteral("; "));
    return text;
}

void CollectingSink::beginImport()
{
    if (m_importing)
        throw std::logic_error("nested import");
    m_importing = true;
}

void CollectingSink::commitImport()
{
    m_importing = false;
    // Appending keeps the results of earlier commits, and clearing the pending lists afterwards
    // keeps the next commit from adding the same items again.
    m_records.insert(m_records.end(), m_pendingRecords.begin(), m_pendingRecords.end());
    m_categories += m_pendingCategories;
    m_labels.insert(m_labels.end(), m_pendingLabels.begin(), m_pendingLabels.end());
    m_pendingRecords.clear(), m_pendingCategories.clear(), m_pendingLabels.clear();
}

void CollectingSink::rollbackImport()
{
    m_importing = false;
    ++rollbacks;
    m_pendingRecords.clear(), m_pendingCategories.clear(), m_pendingLabels.clear();
}

void CollectingSink::ensureCategory(const QString& name)
{
    m_pendingCategories << name;
}

void CollectingSink::ensureLabel(const ImportLabel& label)
{
    m_pendingLabels.push_back(label);
}

void CollectingSink::addRecord(const ImportRecord& record)
{
    if (!m_importing)
        throw std::logic_error("record outside an import");
    // The pending size plus one is this record's number within the open import. With failOnRecord
    // at 3, two records are pending and the third throws before it is stored.
    if (failOnRecord && int(m_pendingRecords.size()) + 1 == *failOnRecord)
        throw DatabaseException(QStringLiteral("disk I/O error"), 10);
    m_pendingRecords.push_back(record);
}

QStringList CollectingSink::records() const
{
    QStringList lines;
    for (const ImportRecord& record : m_records)
        lines << describe(record);
    return lines;
}

QStringList CollectingSink::labels() const
{
    QStringList names;
    for (const ImportLabel& label : m_labels)
        names << describe(label);
    return names;
}

void RecordingDelegate::note(const QString& event)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        allOnMainThread = false;
    events << event;
}

void RecordingDelegate::importStarted()
{
    note(QStringLiteral("started"));
}

void RecordingDelegate::importProgressShouldUseMaximumValue(float maximum)
{
    note(QStringLiteral("maximum %1").arg(maximum));
}

void RecordingDelegate::importIncrementedBy(double steps)
{
    note(QStringLiteral("+%1").arg(steps));
}

void RecordingDelegate::importLeftOutAttachments(const QStringList& attachments)
{
    note(QStringLiteral("left out %1").arg(attachments.size()));
    leftOutAttachments = attachments;
}

void RecordingDelegate::importCompleted()
{
    note(QStringLiteral("completed"));
    m_finished = true;
}

void RecordingDelegate::importEncounteredError(const Error& reported)
{
    note(QStringLiteral("error %1").arg(reported.code()));
    error = reported;
    m_finished = true;
}

// Completion and error both set the flag and nothing clears it, so a delegate reused for a second
// import would return from here at once.
bool RecordingDelegate::waitUntilFinished()
{
    return waitUntil([this] { return m_finished; });
}

void ImportRun::run(QVImportOperation& operation)
{
    // The delegate is set before the run so that it can log the start. The wait afterwards gives
    // queued callbacks time to arrive before a test reads the events.
    operation.setDelegate(&delegate);
    committed = operation.run(sink);
    delegate.waitUntilFinished();
}

} // namespace rr::test

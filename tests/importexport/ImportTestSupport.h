#pragma once

#include "importexport/ImportOperationDelegate.h"
#include "importexport/ImportSink.h"
#include "importexport/QVImportOperation.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace rr::test {

QUrl fixture(const char* name);
// A temporary file holding bytes, removed with the test's temporary folder.
QUrl writeTemporaryFile(const QByteArray& bytes, const QString& name = QStringLiteral("import.csv"));

// One line per record, for tables: `entry "Mail" [Work] fav: Email{email}=ann; <note>=text`.
QString describe(const ImportRecord& record);
QString describe(const ImportLabel& label);

// Keeps what an import committed; a rollback forgets the open import. Can fail on a chosen record
// the way a database would.
class CollectingSink : public ImportSink {
  public:
    void beginImport() override;
    void commitImport() override;
    void rollbackImport() override;
    bool isImporting() const override { return m_importing; }
    void ensureCategory(const QString& name) override;
    void ensureLabel(const ImportLabel& label) override;
    void addRecord(const ImportRecord& record) override;

    // Committed state.
    QStringList records() const;
    QStringList categories() const { return m_categories; }
    QStringList labels() const;
    int rollbacks = 0;
    std::optional<int> failOnRecord; // 1-based

  private:
    bool m_importing = false;
    std::vector<ImportRecord> m_records, m_pendingRecords;
    QStringList m_categories, m_pendingCategories;
    std::vector<ImportLabel> m_labels, m_pendingLabels;
};

// Records every callback in arrival order, with the thread check the framework promises.
class RecordingDelegate : public QObject, public ImportOperationDelegate {
  public:
    void importStarted() override;
    void importProgressShouldUseMaximumValue(float maximum) override;
    void importIncrementedBy(double steps) override;
    void importLeftOutAttachments(const QStringList& attachments) override;
    void importCompleted() override;
    void importEncounteredError(const Error& error) override;

    bool finished() const { return m_finished; }
    // Runs the event loop until the import has ended.
    bool waitUntilFinished();

    QStringList events;
    Error error;
    QStringList leftOutAttachments;
    bool allOnMainThread = true;

  private:
    void note(const QString& event);
    bool m_finished = false;
};

// Runs an import into a collecting sink with a recording delegate and delivers its callbacks.
struct ImportRun {
    CollectingSink sink;
    RecordingDelegate delegate;
    bool committed = false;

    void run(QVImportOperation& operation);
};

} // namespace rr::test

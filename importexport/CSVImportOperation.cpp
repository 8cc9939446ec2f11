/*
 * Drives a CSV reader over the import file and hands its header and rows to the hooks a concrete
 * importer overrides. The processor calls back into this object while readInto runs, and the sink
 * and processor pointers the callbacks use are set only for that time. A reader failure is kept
 * until process() returns, then decides the result.
 */
#include "importexport/CSVImportOperation.h"

#include "importexport/CSVFileRowCounter.h"
#include "importexport/ImportServiceError.h"

namespace rr {

void CSVImportOperation::prepare()
{
    if (!hasDelegate())
        return;
    // The file is read an extra time just for this count, with the importer's own header setting
    // so that a header is not counted as a record.
    CSVFileRowCounter counter(importURL(), readerSettings().hasHeader);
    counter.process();
    if (counter.rowCount() != 0)
        reportProgressMaximum(static_cast<float>(counter.rowCount()));
}

bool CSVImportOperation::readInto(ImportSink& sink, Error* error)
{
    const ReaderSettings settings = readerSettings();
    QVCSVProcessor processor(importURL(), this);
    processor.setHasHeader(settings.hasHeader);
    processor.setValidateColumnCount(settings.validateColumnCount);
    if (m_maxRecordLength)
        processor.setMaxRecordLength(*m_maxRecordLength);

    m_processor = &processor;
    m_sink = &sink;
    m_readerError.reset();
    // Both pointers refer to objects that belong to this call, so they are cleared on every way
    // out, including an exception thrown by an importer hook.
    struct Reset {
        CSVImportOperation* self;
        ~Reset() { self->m_processor = nullptr, self->m_sink = nullptr; }
    } reset{this};

    beginReading(sink);
    processor.process();
    if (!m_readerError)
        return true;
    if (error)
        *error = *m_readerError;
    return false;
}

void CSVImportOperation::save(ImportSink& sink, const ImportRecord& record)
{
    sink.addRecord(record);
    reportIncrement(1);
}

void CSVImportOperation::processorDidReadHeader(QVCSVProcessor&, const QStringList& header)
{
    readHeader(header, *m_sink);
}

void CSVImportOperation::processorDidReadRow(QVCSVProcessor&, const QStringList& row)
{
    readRow(row, *m_sink);
}

void CSVImportOperation::processorFinished(QVCSVProcessor&) {}

void CSVImportOperation::processorDidFailWithError(QVCSVProcessor&, const Error& error)
{
    const QString description = unreadableFileDescription();
    m_readerError = description.isEmpty() ? error : importErrorForUnreadableFile(description, error);
}

} // namespace rr

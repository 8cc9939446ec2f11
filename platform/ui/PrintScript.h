#pragma once

#include "platform/ui/TestHook.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rr {

// A test hook. While one exists the print dialog is never shown: each print is recorded and
// answered with the next scripted answer, either a PDF file to print into or a cancel. Past
// the last answer a print is cancelled.
class PrintScript : public TestHook<PrintScript> {
  public:
    PrintScript& printToPdf(const QString& path);
    PrintScript& cancel() { return printToPdf(QString()); }
    // Job titles of the prints asked for, in order.
    const QStringList& jobs() const { return m_jobs; }

    // For PrintOperation: the PDF path to print into, or empty for a cancel.
    QString take(const QString& jobTitle);

  private:
    QStringList m_answers;
    QStringList m_jobs;
};

} // namespace rr

#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/PrintInfo.h"

#include <QPointer>
#include <QString>
#include <functional>

class QPrinter;
class QTextDocument;
class QWidget;

namespace rr {

// Prints a widget (scaled down to fit one page when larger) or a text document (over as many
// pages as it needs), through the print dialog or straight into a PDF file.
class PrintOperation {
  public:
    static PrintOperation forView(QWidget* view, const PrintInfo& info = PrintInfo::shared());
    static PrintOperation forTextDocument(QTextDocument* document,
                                          const PrintInfo& info = PrintInfo::shared());

    QString jobTitle() const { return m_jobTitle; }
    void setJobTitle(const QString& title) { m_jobTitle = title; }
    const PrintInfo& printInfo() const { return m_info; }

    // Writes the PDF atomically, readable by the user only: a printed page may hold a secret.
    bool printToPdf(const QString& path, Error* error = nullptr) const;
    // Shows the print dialog and prints; false when cancelled or failed.
    bool runModal(QWidget* parent = nullptr) const;
    // The print dialog as a sheet of the window. The view or document must live until the
    // completion has run; a view gone by then is not printed.
    void runModalForWindow(QWidget* window, std::function<void(bool printed)> completion) const;

    // Paints onto a printer set up by the caller.
    bool printOn(QPrinter& printer) const;

  private:
    PrintOperation(QWidget* view, QTextDocument* document, const PrintInfo& info);
    void setUp(QPrinter& printer) const;

    QPointer<QWidget> m_view;
    QPointer<QTextDocument> m_document;
    PrintInfo m_info;
    QString m_jobTitle;
};

} // namespace rr

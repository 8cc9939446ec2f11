/*
 * Paints a widget or a text document through a QPrinter. printToPdf(), runModal() and
 * runModalForWindow() each make a high-resolution printer, give it the page settings and job title
 * in setUp(), then paint with printOn(). While a PrintScript is active, the two dialog routes ask
 * it for a path and go through printToPdf() instead. Only printToPdf() can fill an Error; the
 * others just report whether printing worked.
 */
#include "platform/ui/PrintOperation.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PrintScript.h"
#include "platform/ui/SheetManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace rr {

namespace {
const QString Domain = QStringLiteral("rurureru.print");

bool fail(Error* error, const QString& reason)
{
    if (error)
        *error = Error(Domain, 1, L("Unable to print"), reason);
    return false;
}
} // namespace

PrintOperation::PrintOperation(QWidget* view, QTextDocument* document, const PrintInfo& info)
    : m_view(view), m_document(document), m_info(info)
{
}

PrintOperation PrintOperation::forView(QWidget* view, const PrintInfo& info)
{
    return {view, nullptr, info};
}

PrintOperation PrintOperation::forTextDocument(QTextDocument* document, const PrintInfo& info)
{
    return {nullptr, document, info};
}

void PrintOperation::setUp(QPrinter& printer) const
{
    // The margins are read as points, 72 to the inch, so the default of 72 leaves one inch on each
    // side.
    printer.setPageLayout(
        QPageLayout(m_info.pageSize, m_info.orientation, m_info.margins, QPageLayout::Point));
    if (!m_jobTitle.isEmpty())
        printer.setDocName(m_jobTitle);
}

bool PrintOperation::printOn(QPrinter& printer) const
{
    if (m_document) {
        m_document->print(&printer);
        return true;
    }
    // Both pointers turn null when their object is deleted, so an operation that outlives its view
    // or document ends here and prints nothing.
    if (!m_view)
        return false;
    // A widget that was never shown may not have been laid out yet; this places its children
    // before they are painted.
    if (QLayout* layout = m_view->layout())
        layout->activate();
    if (m_view->size().isEmpty())
        m_view->resize(m_view->sizeHint());
    // pageRect() is the area inside the margins, in the same device pixels the painter uses.
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    const QSize size = m_view->size();
    if (size.isEmpty() || page.isEmpty())
        return false;
    // Screen pixels at 96 per inch, made smaller only when the view is larger than the page.
    const qreal natural = printer.resolution() / 96.0;
    // At 1200 dots per inch natural is 12.5. On a page 9000 pixels wide, a view 400 wide could
    // grow by 22.5, so it keeps 12.5; a view 1000 wide allows only 9 and is shrunk to that. The
    // height limits it in the same way, and one factor for both directions keeps the proportions.
    const qreal scale = std::min({natural, page.width() / size.width(), page.height() / size.height()});
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.scale(scale, scale);
    // DrawChildren without DrawWindowBackground leaves the window's own background off the paper.
    m_view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return painter.end();
}

bool PrintOperation::printToPdf(const QString& path, Error* error) const
{
    const QString folder = QFileInfo(path).absolutePath();
    // A private file in the target's folder, renamed over the target once complete.
    QTemporaryFile staging(folder + QStringLiteral("/.print-XXXXXX"));
    // Opening creates the file and settles its unique name, which the printer needs below.
    if (!staging.open())
        return fail(error, L("Could not write into %1").arg(folder));
    staging.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Closed so that the printer can write to it by name. Auto-remove stays on until the rename
    // has worked, so each early return also deletes the staging file.
    staging.close();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(staging.fileName());
    setUp(printer);
    if (!printOn(printer))
        return fail(error, L("Nothing could be printed."));
    // A job that seemed to print but left an empty file counts as failed, and the target is not
    // touched.
    if (QFileInfo(staging.fileName()).size() == 0)
        return fail(error, L("The PDF file could not be written."));
    // Staging in the target's own folder keeps both names on one file system, as a rename
    // requires.
    if (!AtomicFile::replace(staging.fileName(), path, error))
        return false;
    staging.setAutoRemove(false); // renamed away
    return true;
}

bool PrintOperation::runModal(QWidget* parent) const
{
    if (PrintScript* script = PrintScript::active()) {
        const QString pdf = script->take(m_jobTitle);
        return !pdf.isEmpty() && printToPdf(pdf);
    }
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printOn(printer);
}

void PrintOperation::runModalForWindow(QWidget* window, std::function<void(bool printed)> completion) const
{
    if (PrintScript* script = PrintScript::active()) {
        const QString pdf = script->take(m_jobTitle);
        const bool printed = !pdf.isEmpty() && printToPdf(pdf);
        // The PDF is already written; only the answer waits for the event loop, so the completion
        // runs after this method has returned.
        QTimer::singleShot(0, [printed, completion] {
            if (completion)
                completion(printed);
        });
        return;
    }
    // Shared, because the sheet's callback uses the printer after this method has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    setUp(*printer);
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), window);
    // The dialog points at the printer: keep the printer until the dialog is gone.
    QObject::connect(dialog, &QObject::destroyed, [printer] {});
    // The callback works on a copy, so the caller may drop this operation while the sheet is open.
    // The copy does not keep the view or document alive.
    const PrintOperation operation = *this;
    SheetManager::shared().beginSheet(dialog, window, [dialog, printer, operation, completion](int code) {
        const bool printed = code == QDialog::Accepted && operation.printOn(*printer);
        if (dialog)
            dialog->deleteLater();
        if (completion)
            completion(printed);
    });
}

} // namespace rr

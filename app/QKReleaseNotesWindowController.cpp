/*
 * Shows the release notes as a scrolling list with one cell widget per release. makeWindow has to
 * run before windowDidLoad, which reads the notes and fills the table created there. A click on a
 * cell's blog button goes through openBlogURL, which finds the cell again and opens the address of
 * its note.
 */
#include "app/QKReleaseNotesWindowController.h"

#include "app/QKReleaseNotesTableView.h"
#include "app/QKReleaseTableCellView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Workspace.h"

#include <QVBoxLayout>

namespace rr {

QKReleaseNotesWindowController::QKReleaseNotesWindowController(QObject* parent)
    : WindowController(QStringLiteral("ReleaseNotesWindow"), parent)
{
}

QString QKReleaseNotesWindowController::windowTitleForDocumentDisplayName(const QString& displayName) const
{
    (void)displayName;
    return L("Rurureru for Linux Release Notes");
}

QWidget* QKReleaseNotesWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("releaseNotesWindow"));
    window->setWindowTitle(windowTitleForDocumentDisplayName({}));
    window->resize(560, 520);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_releaseNotesTable = new QKReleaseNotesTableView(window);
    m_releaseNotesTable->setObjectName(QStringLiteral("releaseNotesTable"));
    m_releaseNotesTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_releaseNotesTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(m_releaseNotesTable);
    return window;
}

void QKReleaseNotesWindowController::windowDidLoad()
{
    m_releaseNotes = QKReleaseNote::releaseNotesFromFile(Resource);
    for (const QKReleaseNote& note : m_releaseNotes) {
        // Giving the table as parent appends the item. The item does not measure its widget, so
        // the row takes its height from the cell's size hint, and setItemWidget hands the cell
        // over to the table.
        auto* item = new QListWidgetItem(m_releaseNotesTable);
        auto* cell = new QKReleaseTableCellView(note);
        connect(cell->blogButton(), &QPushButton::clicked, this, [this, cell] { openBlogURL(cell); });
        item->setSizeHint(cell->sizeHint());
        m_releaseNotesTable->setItemWidget(item, cell);
    }
}

void QKReleaseNotesWindowController::showReleaseNotesWindow(QWidget* mainWindow)
{
    QWidget* shown = window();
    shown->setWindowTitle(windowTitleForDocumentDisplayName({}));
    if (mainWindow) {
        QRect frame = shown->frameGeometry();
        // The height is cut before centring, as moveCenter places the final size: a 520-high frame
        // over a 400-high main window becomes 400 high and then shares its centre.
        frame.setHeight(qMin(frame.height(), mainWindow->frameGeometry().height()));
        frame.moveCenter(mainWindow->frameGeometry().center());
        shown->setGeometry(frame);
    }
    showWindow();
    m_releaseNotesTable->setFocus(Qt::OtherFocusReason);
}

void QKReleaseNotesWindowController::openBlogURL(QWidget* sender)
{
    // The sender may be a cell or a widget inside one, such as its button. The first match ends
    // the search, and a release without a valid address does nothing.
    for (int row = 0; m_releaseNotesTable && row < m_releaseNotesTable->count(); ++row) {
        auto* cell = qobject_cast<QKReleaseTableCellView*>(
            m_releaseNotesTable->itemWidget(m_releaseNotesTable->item(row)));
        if (!cell || (cell != sender && !cell->isAncestorOf(sender)))
            continue;
        if (cell->objectValue().blogURL().isValid() && !Workspace::openURL(cell->objectValue().blogURL()))
            QVLog("The announcement of the release could not be opened");
        return;
    }
}

void QKReleaseNotesWindowController::dismiss()
{
    close();
}

} // namespace rr

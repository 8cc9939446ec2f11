/*
 * Holds blocks back while a session is ending and shows one sheet with a busy bar meanwhile. A
 * waiting block is stored under an id, and only that id travels through whenNotEnding and the main
 * queue to sessionEnded, which removes the block and runs it. Dropping a stored block is therefore
 * enough to cancel it. The shared state has no lock, so calls belong on the main thread.
 */
#include "frameworks/CoreRurureru/QVSessionWaiter.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <vector>

namespace rr {

namespace {

struct PendingBlock {
    quint64 id;
    QVSessionWaiter::Block block;
};

// Main-thread state: the blocks waiting for the session and the one sheet that says so.
struct WaiterState {
    std::vector<PendingBlock> pending;
    // Ids are not reused after a clear, so a late callback cannot match a newer block.
    quint64 nextId = 1;
    QPointer<QDialog> sheet;
};

WaiterState& state()
{
    static WaiterState waiter;
    return waiter;
}

QDialog* makeWaitingSheet(const QString& actionName)
{
    auto* sheet = new QDialog;
    sheet->setObjectName(QStringLiteral("QVSessionWaitingSheet"));
    sheet->setWindowTitle(actionName);
    auto* layout = new QVBoxLayout(sheet);
    auto* title = new QLabel(actionName, sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(L("Waiting for the sync to finish..."), sheet));
    auto* progress = new QProgressBar(sheet);
    progress->setRange(0, 0);
    layout->addWidget(progress);
    return sheet;
}

void closeSheet()
{
    if (QDialog* sheet = state().sheet)
        SheetManager::shared().endSheet(sheet, ModalResponse::OK);
    state().sheet = nullptr;
}

void sessionEnded(quint64 id)
{
    WaiterState& waiter = state();
    auto found = std::find_if(waiter.pending.begin(), waiter.pending.end(),
                              [id](const PendingBlock& pending) { return pending.id == id; });
    if (found == waiter.pending.end())
        return; // cleared by the lock
    // Moved out and erased before it runs, so the block may itself wait again or clear the list.
    QVSessionWaiter::Block block = std::move(found->block);
    waiter.pending.erase(found);
    // With two blocks waiting, the first leaves the sheet up and the second closes it before
    // running.
    if (waiter.pending.empty())
        closeSheet();
    if (block)
        block();
}

} // namespace

void QVSessionWaiter::waitWithWindow(QWidget* window, const QString& actionName, Block block)
{
    waitWithWindow(QVSession::sharedSession(), window, actionName, std::move(block));
}

void QVSessionWaiter::waitWithWindow(QVSession& session, QWidget* window, const QString& actionName,
                                     Block block)
{
    if (!session.isEndingSession()) {
        if (block)
            block();
        return;
    }
    WaiterState& waiter = state();
    const quint64 id = waiter.nextId++;
    waiter.pending.push_back({id, std::move(block)});
    // Later waiters share the open sheet, which keeps the first action name. Without a window the
    // block still waits, just unseen.
    if (!waiter.sheet && window) {
        QDialog* sheet = makeWaitingSheet(actionName);
        waiter.sheet = sheet;
        // The sheet has no parent; this completion handler frees it.
        SheetManager::shared().beginSheet(sheet, window, [sheet](int) { sheet->deleteLater(); });
    }
    // Registered after the sheet: an end that finished meanwhile still answers, on the main queue.
    session.whenNotEnding([id] { Dispatch::main([id] { sessionEnded(id); }); });
}

void QVSessionWaiter::closeWaitingSheetAndClearFinishEndingSessionBlock()
{
    // The dropped blocks never run.
    state().pending.clear();
    closeSheet();
}

bool QVSessionWaiter::isWaiting()
{
    return !state().pending.empty();
}

} // namespace rr

#include "platform/ui/SheetManager.h"

#include "platform/foundation/Log.h"
#include "platform/ui/WindowController.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace rr {

namespace {

// Once a sheet is on screen, it goes back on its window if the window manager put it elsewhere:
// openbox has placed a sheet in the screen's corner despite its given position when busy.
class KeepOnWindow : public QObject {
  public:
    KeepOnWindow(QDialog* sheet, const QWidget* owner) : QObject(sheet), m_sheet(sheet), m_owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_sheet && m_owner && m_sheet->isVisible()) {
            WindowController::centreOn(m_sheet, m_owner);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

  private:
    QPointer<QDialog> m_sheet;
    QPointer<const QWidget> m_owner;
};

} // namespace

SheetManager& SheetManager::shared()
{
    static SheetManager manager;
    return manager;
}

SheetManager::WindowSheets* SheetManager::stateOf(const QWidget* window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

const SheetManager::WindowSheets* SheetManager::stateOf(const QWidget* window) const
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

const QWidget* SheetManager::windowOf(const QDialog* sheet) const
{
    for (const auto& [window, state] : m_windows)
        for (const Sheet& entry : state.sheets)
            if (entry.key == sheet)
                return window;
    return nullptr;
}

void SheetManager::beginSheet(QDialog* sheet, QWidget* window, Completion completion)
{
    if (!sheet) {
        QVLog("A sheet was begun without a sheet");
        return;
    }
    if (!window) {
        // Nothing to attach to: an application-modal dialog, still ending through its completion.
        sheet->setWindowModality(Qt::ApplicationModal);
        connect(
            sheet, &QDialog::finished, this,
            [completion = std::move(completion)](int code) {
                if (completion)
                    completion(code);
            },
            Qt::SingleShotConnection);
        sheet->show();
        return;
    }
    window = window->window();
    if (windowOf(sheet)) {
        QVLog("A sheet was begun twice; the second time is ignored");
        return;
    }
    if (sheet->parentWidget() != window)
        sheet->setParent(window, sheet->windowFlags());

    auto [it, inserted] = m_windows.try_emplace(window);
    WindowSheets& state = it->second;
    if (inserted)
        state.windowDestroyed =
            connect(window, &QObject::destroyed, this, [this, window] { windowDestroyed(window); });
    Sheet entry{sheet, sheet, std::move(completion), {}, {}};
    entry.finished = connect(sheet, &QDialog::finished, this, [this, sheet, window](int code) {
        finish(sheet, code);
        showNext(window);
    });
    entry.destroyed = connect(sheet, &QObject::destroyed, this, [this, sheet] { sheetDestroyed(sheet); });
    state.sheets.push_back(std::move(entry));
    showNext(window);
}

void SheetManager::showNext(const QWidget* window)
{
    WindowSheets* state = stateOf(window);
    if (!state || state->showing || state->holding || state->sheets.empty())
        return;
    QDialog* dialog = state->sheets.front().dialog;
    if (!dialog)
        return;
    state->showing = true;
    // Placed on its window each time: without an explicit place a window manager puts a
    // dialog wherever it likes (openbox: the screen's corner).
    WindowController::centreOn(dialog, window);
    dialog->open();
    if (QWindow* handle = dialog->windowHandle())
        handle->installEventFilter(new KeepOnWindow(dialog, window));
}

void SheetManager::endSheet(QDialog* sheet, int returnCode)
{
    const WindowSheets* state = stateOf(windowOf(sheet));
    if (!state) {
        QVLog("A sheet was ended that is not shown");
        return;
    }
    if (state->showing && state->sheets.front().key == sheet && sheet->isVisible()) {
        sheet->done(returnCode); // emits finished, which ends it here
        return;
    }
    const QWidget* window = windowOf(sheet);
    finish(sheet, returnCode);
    showNext(window);
}

void SheetManager::finish(const QDialog* sheet, int returnCode)
{
    const QWidget* window = windowOf(sheet);
    WindowSheets* state = stateOf(window);
    if (!state)
        return;
    auto it = std::find_if(state->sheets.begin(), state->sheets.end(),
                           [sheet](const Sheet& entry) { return entry.key == sheet; });
    if (it == state->sheets.end())
        return;
    if (it == state->sheets.begin() && state->showing)
        state->showing = false;
    Sheet entry = std::move(*it);
    state->sheets.erase(it);
    disconnect(entry.finished);
    disconnect(entry.destroyed);
    if (entry.dialog && entry.dialog->isVisible())
        entry.dialog->hide();

    // Sheets begun from the completion queue up behind the ones already waiting.
    const bool wasHolding = state->holding;
    state->holding = true;
    if (entry.completion)
        entry.completion(returnCode);
    if (WindowSheets* after = stateOf(window))
        after->holding = wasHolding;
}

void SheetManager::sheetDestroyed(const QDialog* sheet)
{
    const QWidget* window = windowOf(sheet);
    WindowSheets* state = stateOf(window);
    if (!state)
        return;
    // Emitted from ~QWidget: the object is no longer a QDialog, so never look at it again.
    for (Sheet& entry : state->sheets)
        if (entry.key == sheet)
            entry.dialog.clear();
    finish(sheet, ModalResponse::Cancel);
    // The window may be tearing down its children right now: open the next one only once
    // the window has survived the current event.
    if (state = stateOf(window); state && !state->sheets.empty()) {
        if (QDialog* next = state->sheets.front().dialog)
            QTimer::singleShot(0, next->parentWidget(), [this, window] { showNext(window); });
    }
}

void SheetManager::windowDestroyed(const QWidget* window)
{
    WindowSheets* state = stateOf(window);
    if (!state)
        return;
    state->holding = true;
    while (WindowSheets* left = stateOf(window)) {
        if (left->sheets.empty())
            break;
        finish(left->sheets.front().key, ModalResponse::Cancel);
    }
    m_windows.erase(window);
}

QDialog* SheetManager::attachedSheet(const QWidget* window) const
{
    if (!window)
        return nullptr;
    const WindowSheets* state = stateOf(window->window());
    if (!state || !state->showing)
        return nullptr;
    return state->sheets.front().dialog;
}

QWidget* SheetManager::sheetParent(const QDialog* sheet) const
{
    return const_cast<QWidget*>(windowOf(sheet));
}

bool SheetManager::isQueued(const QDialog* sheet) const
{
    const WindowSheets* state = stateOf(windowOf(sheet));
    return state && !(state->showing && state->sheets.front().key == sheet);
}

void SheetManager::orderOutSheets(QWidget* window, int returnCode)
{
    if (!window)
        return;
    window = window->window();
    WindowSheets* state = stateOf(window);
    if (!state)
        return;
    // Hold the queue so that ending the shown sheet does not open the next one.
    const bool wasHolding = state->holding;
    state->holding = true;
    std::vector<QPointer<QDialog>> sheets;
    for (const Sheet& entry : state->sheets)
        sheets.emplace_back(entry.dialog);
    for (const QPointer<QDialog>& sheet : sheets) {
        if (!sheet)
            continue;
        orderOutSheets(sheet, returnCode);
        endSheet(sheet, returnCode);
    }
    if (WindowSheets* after = stateOf(window)) {
        after->holding = wasHolding;
        showNext(window); // sheets begun by the completions themselves
    }
}

void SheetManager::orderOutAllSheets(int returnCode)
{
    std::vector<QPointer<QWidget>> windows;
    for (const auto& [window, state] : m_windows)
        windows.emplace_back(const_cast<QWidget*>(window));
    for (const QPointer<QWidget>& window : windows)
        if (window)
            orderOutSheets(window, returnCode);
}

} // namespace rr

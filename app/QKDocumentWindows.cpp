// The vault document's auxiliary windows: made on first use, placed over the main window,
// shown as sheets on it.
#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/QKLookbackWindowController.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace rr {

// Made on first use. The selection callback leads from an entry picked in the window back to this
// document, through a guarded pointer in case the document goes first.
QKLookbackWindowController* QKDocument::lookbackWindowController()
{
    if (!m_lookbackWindowController) {
        auto* controller = new QKLookbackWindowController(QStringLiteral("LookbackWindow"), this);
        QPointer<QKDocument> self(this);
        controller->setSelectEntryWithGUID([self](const QString& guid) {
            if (self)
                self->selectEntryWithGUID(guid);
        });
        addWindowController(controller);
        m_lookbackWindowController = controller;
    }
    return static_cast<QKLookbackWindowController*>(m_lookbackWindowController.data());
}

QVKGettingStartedWindowController* QKDocument::gettingStartedWindowController()
{
    if (!m_gettingStartedWindowController) {
        // The lock state is handed over as a function, so it is read when asked for and not frozen
        // at creation. With no application delegate the answer is "not locked".
        auto* controller = new QVKGettingStartedWindowController(
            [] { return AppDelegate::shared() && AppDelegate::shared()->isLocked(); },
            [] { QKHKRegistrationManager::defaultManager().launchAtLogin(true); }, this);
        addWindowController(controller);
        m_gettingStartedWindowController = controller;
    }
    return static_cast<QVKGettingStartedWindowController*>(m_gettingStartedWindowController.data());
}

void QKDocument::showFetchlingSetup()
{
    QVKGettingStartedWindowController* controller = gettingStartedWindowController();
    QWidget* window = controller->window();
    window->setWindowTitle(tr("Fetchling"));
    // The size must be settled before centring, which works from the window's current geometry.
    window->adjustSize();
    setWindowFrameCenteredOnMainWindow(window);
    controller->showWindow();
}

void QKDocument::showLookbackWindow()
{
    QKLookbackWindowController* controller = lookbackWindowController();
    // Has to be read before window(), since that call loads the window and the answer would then
    // no longer tell a first showing from a later one.
    const bool fresh = !controller->isWindowLoaded();
    QWidget* window = controller->window();
    window->setWindowTitle(tr("Lookback"));
    // Loading the window read the entries already.
    if (!fresh)
        controller->loadData();
    controller->showWindow();
}

// Works on rectangles alone and touches no window. For a main frame of 1000 by 800 at 0,0 and a
// window of 400 by 760 with the height constrained, the limit is 800 - 100 = 700, so the result is
// 400 by 700 at x = 500 - 200 = 300 and y = (800 - 700) / 2 = 50.
QRect QKDocument::frameCenteredOn(const QRect& mainFrame, const QRect& windowFrame, const QRect& visibleFrame,
                                  bool constrainHeightToMainWindow)
{
    const int width = windowFrame.width();
    int height = windowFrame.height();
    const int limit = mainFrame.height() - mainFrame.height() / 8;
    if (constrainHeightToMainWindow && height > limit)
        height = limit;
    int x = mainFrame.x() + mainFrame.width() / 2 - width / 2;
    // Screen coordinates here grow downwards: the top edge is y.
    int y = mainFrame.y() + (mainFrame.height() - height) / 2;
    QRect frame(x, y, width, height);
    // An invalid visible frame means that no screen is known, so the centred frame is returned
    // unmoved.
    if (!visibleFrame.isValid() || visibleFrame.contains(frame))
        return frame;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a visible bottom
    // of 1079 and a height of 700, y becomes 380 and the window's own last row is 1079 again. The
    // right edge is worked out the same way.
    if (frame.bottom() > visibleFrame.bottom())
        y = visibleFrame.bottom() + 1 - height;
    else if (frame.top() < visibleFrame.top())
        y = visibleFrame.top();
    else if (frame.left() < visibleFrame.left())
        x = visibleFrame.left();
    else if (frame.right() > visibleFrame.right())
        x = visibleFrame.right() + 1 - width;
    return QRect(x, y, width, height);
}

// Without a main window there is nothing to centre on, and the window keeps its geometry.
void QKDocument::setWindowFrameCenteredOnMainWindow(QWidget* window, bool constrainHeightToMainWindow)
{
    EditWindowController* main = editWindowController();
    if (!window || !main || !main->window())
        return;
    QWidget* mainWindow = main->window();
    // The main window's own screen sets the bounds, so on a desktop with several screens the
    // window opens beside it. If no screen is found, the empty rectangle tells frameCenteredOn to
    // skip the bounds.
    const QScreen* screen = mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QRect frame =
        frameCenteredOn(mainWindow->geometry(), window->geometry(), visible, constrainHeightToMainWindow);
    window->setGeometry(frame);
}

// The controller's window must be a QDialog; for any other kind the method returns before the
// controller is added to the document.
void QKDocument::showSheetController(WindowController& controller)
{
    auto* sheet = qobject_cast<QDialog*>(controller.window());
    QWidget* main = windowForSheet();
    if (!sheet)
        return;
    // A sheet already up on the main window carries the new one.
    QWidget* parent = main;
    // Follows the chain to its end: if the main window carries sheet A and A carries B, the new
    // sheet goes on B.
    while (QDialog* attached = SheetManager::shared().attachedSheet(parent))
        parent = attached;
    addWindowController(&controller);
    SheetManager::shared().beginSheet(sheet, parent);
}

// Run by deleteSyncKey once the key is gone. The list holds addresses of the fields because a list
// of the QPointers themselves would hold copies, leaving the document's own fields out of reach.
void QKDocument::resetSyncKeyWindows()
{
    for (QPointer<WindowController>* controller :
         {&m_onBoardThisDeviceWC, &m_onBoardWindowController, &m_backupSyncKeyWC, &m_syncDebugLogWC,
          &m_syncInfoWC, &m_syncKeyFileWC})
        _closeAndDrop(*controller);
}

} // namespace rr

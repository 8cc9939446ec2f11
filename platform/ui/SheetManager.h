#pragma once

#include "platform/ui/ModalResponse.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>

class QDialog;
class QWidget;

namespace rr {

// Window-modal sheets. A window shows one sheet at a time; a sheet begun while another is up
// waits in that window's queue and opens when the one before it has ended. Each sheet's
// completion runs exactly once, with the code the sheet ended with (Cancel when it was ordered
// out or destroyed before it ended).
class SheetManager : public QObject {
    Q_OBJECT
  public:
    using Completion = std::function<void(int returnCode)>;

    static SheetManager& shared();

    // Shows the sheet on the window (its top-level window), or queues it. The window becomes the
    // sheet's parent and so its owner. Without a window the sheet shows application-modal. A sheet that ends
    // itself (done(), accept(), reject(), Escape) ends through here just as with endSheet().
    void beginSheet(QDialog* sheet, QWidget* window, Completion completion = {});
    // Ends a shown or queued sheet with the code; its completion runs.
    void endSheet(QDialog* sheet, int returnCode);

    QDialog* attachedSheet(const QWidget* window) const;
    QWidget* sheetParent(const QDialog* sheet) const;
    bool isQueued(const QDialog* sheet) const;

    // Ends every sheet of the window, sheets shown on those sheets first, then drops the queued
    // ones; every completion runs with the code. The lock uses this.
    void orderOutSheets(QWidget* window, int returnCode = ModalResponse::Cancel);
    void orderOutAllSheets(int returnCode = ModalResponse::Cancel);

  private:
    struct Sheet {
        const QDialog* key; // still valid as a key once the dialog is gone
        QPointer<QDialog> dialog;
        Completion completion;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
    };
    struct WindowSheets {
        std::deque<Sheet> sheets; // front is the one shown once `showing` is set
        bool showing = false;
        bool holding = false; // while a completion runs or an order-out is under way
        QMetaObject::Connection windowDestroyed;
    };

    SheetManager() = default;
    WindowSheets* stateOf(const QWidget* window);
    const WindowSheets* stateOf(const QWidget* window) const;
    const QWidget* windowOf(const QDialog* sheet) const;
    void showNext(const QWidget* window);
    void finish(const QDialog* sheet, int returnCode);
    void sheetDestroyed(const QDialog* sheet);
    void windowDestroyed(const QWidget* window);

    std::map<const QWidget*, WindowSheets> m_windows;
};

} // namespace rr

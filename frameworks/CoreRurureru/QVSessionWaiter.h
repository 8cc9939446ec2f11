#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace rr {

class QVSession;

// Runs bulk database work (paste, import, export, integrity check, password change) only once
// the sync session has no end under way, with a waiting sheet on the window meanwhile.
// Main thread only.
class QVSessionWaiter {
  public:
    using Block = std::function<void()>;

    // Runs block at once when no end is under way; otherwise shows a sheet titled with the
    // action and runs the block on the main queue after the end, once, unless the lock cleared
    // it first.
    static void waitWithWindow(QWidget* window, const QString& actionName, Block block);
    static void waitWithWindow(QVSession& session, QWidget* window, const QString& actionName, Block block);

    // The lock: closes the waiting sheet and drops every pending block.
    static void closeWaitingSheetAndClearFinishEndingSessionBlock();

    static bool isWaiting();
};

} // namespace rr

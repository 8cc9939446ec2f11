#pragma once

#include "platform/foundation/Error.h"

namespace rr {

// What an import reports to the main window. Every call arrives on the main thread, in the order
// the operation made it; the implementing class must also be a QObject, so that an import that
// outlives its window reports nothing.
class ImportOperationDelegate {
  public:
    virtual ~ImportOperationDelegate() = default;
    virtual void importStarted() {}
    virtual void importProgressShouldUseMaximumValue(float maximum) { (void)maximum; }
    virtual void importIncrementedBy(double steps) { (void)steps; }
    // Committed.
    virtual void importCompleted() = 0;
    // Rolled back: nothing of the import stays in the vault.
    virtual void importEncounteredError(const Error& error) = 0;
};

} // namespace rr

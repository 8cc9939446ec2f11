#pragma once

#include "platform/foundation/Error.h"

#include <QStringList>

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
    // Just before importCompleted, when the committed import left out attachments of its
    // records: one line each, naming the attachment, its record and why.
    virtual void importLeftOutAttachments(const QStringList& attachments) { (void)attachments; }
    // Committed.
    virtual void importCompleted() = 0;
    // Rolled back: nothing of the import stays in the vault.
    virtual void importEncounteredError(const Error& error) = 0;
};

} // namespace rr

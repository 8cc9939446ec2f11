#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

namespace rr {

class ViewController;

// What the entry and note editors tell the main window.
class QKEditingViewControllerDelegate {
  public:
    virtual ~QKEditingViewControllerDelegate() = default;
    virtual void editingViewControllerDidFinishSavingEntry(ViewController* editor, const DMEntryPtr& entry)
    {
        (void)editor;
        (void)entry;
    }
    virtual void editingViewControllerDidUpdateEntry(ViewController* editor, const DMEntryPtr& entry)
    {
        (void)editor;
        (void)entry;
    }
    // YES while a large incoming sync change set is applied: the editors refuse changes then.
    virtual bool checkIfApplyingLargeChangeset() const = 0;
};

} // namespace rr

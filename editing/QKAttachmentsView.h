#pragma once

#include <QList>

namespace rr {

// The view that shows an entry's attachments now (the grid or the list). Positions are rows
// of QKAttachmentsModel.
class QKAttachmentsView {
  public:
    virtual ~QKAttachmentsView() = default;
    // In ascending order.
    virtual QList<int> selectedAttachmentIndexes() const = 0;
    virtual void selectAttachmentIndexes(const QList<int>& indexes) = 0;
    // The position its context menu opened on; -1 when none.
    virtual int clickedAttachmentIndex() const = 0;
    virtual void resetClickedAttachmentIndex() = 0;
    virtual void scrollToAttachmentIndex(int index) = 0;
};

} // namespace rr

#pragma once

#include <QList>
#include <QUrl>

namespace rr {

// Takes the files dropped on the attachments area.
class QKEntryViewAttachmentDragging {
  public:
    virtual void receivedDraggedFileURLs(const QList<QUrl>& urls) = 0;

  protected:
    ~QKEntryViewAttachmentDragging() = default;
};

} // namespace rr

#pragma once

#include "platform/ui/TestHook.h"

#include <QList>
#include <QUrl>

namespace rr {

// A test hook. While one exists, allowed links are recorded here instead of being opened.
class WorkspaceRecorder : public TestHook<WorkspaceRecorder> {
  public:
    const QList<QUrl>& opened() const { return m_opened; }

    // For Workspace.
    void record(const QUrl& url) { m_opened.append(url); }

  private:
    QList<QUrl> m_opened;
};

} // namespace rr

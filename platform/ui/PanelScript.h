#pragma once

#include "platform/ui/Panels.h"
#include "platform/ui/TestHook.h"

#include <QList>

namespace rr {

// A test hook. While one exists no panel is shown: each is recorded and answered with the next
// scripted paths (an empty list cancels); past the last answer a panel is cancelled.
class PanelScript : public TestHook<PanelScript> {
  public:
    struct Shown {
        Panels::Kind kind;
        Panels::Options options;
        bool asSheet;
    };

    PanelScript& answer(const QStringList& paths);
    // The paths and the index of the file type the user chose.
    PanelScript& answer(const QStringList& paths, int nameFilter);
    PanelScript& cancel() { return answer({}); }
    const QList<Shown>& shown() const { return m_shown; }

    // For Panels.
    QStringList take(Panels::Kind kind, const Panels::Options& options, bool asSheet,
                     int* chosenNameFilter = nullptr);

  private:
    struct Answer {
        QStringList paths;
        int nameFilter = -1; // the panel's selected one
    };
    QList<Answer> m_answers;
    QList<Shown> m_shown;
};

} // namespace rr

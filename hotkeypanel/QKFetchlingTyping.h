#pragma once

#include "frameworks/RAViroDezad/DMField.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace rr {

class InputSources;

// Types what the panel hands it into the program that had the keyboard: a field's text, or an
// action piece by piece with its waits. While it types, the keyboard layout is the US one when
// the user has it enabled, and the previous layout comes back half a second after the whole
// action's waits. A new action, cancel() or a failure (the keyboard went to another window)
// drops what is still scheduled: nothing is ever typed somewhere the user did not start it.
class QKFetchlingTyping : public QObject {
    Q_OBJECT
  public:
    // Types one piece; false stops the run.
    using Inserter = std::function<bool(const QString& text, Error* error)>;
    // Runs the block after ms milliseconds on the GUI thread (tests run it when they choose).
    using Scheduler = std::function<void(int ms, std::function<void()> block)>;

    QKFetchlingTyping(Inserter inserter, InputSources* sources, QObject* parent = nullptr);
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    // A field that is not an action: its text (an empty one too) at once.
    void typeText(const QString& text);
    // The action's first piece at once (when not empty), the others after their waits. Returns
    // false when the first piece is empty and nothing at all is scheduled.
    bool runAction(const QString& action, const QList<DMFieldPtr>& shownFields);
    void cancel();
    bool isRunning() const { return m_pending > 0; }

  signals:
    void typingFailed(const rr::Error& error);

  private:
    void insert(const QString& text, double restoreAfterSeconds);
    void continueAfterWait(quint64 run, const QString& rest);

    Inserter m_inserter;
    InputSources* m_sources;
    Scheduler m_scheduler;
    quint64 m_run = 0; // pieces of older runs see another number and are dropped
    int m_pending = 0;
    double m_totalWait = 0;
};

} // namespace rr

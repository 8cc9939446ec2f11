/*
 * Types an action as a chain of timed pieces. runAction resolves the references, inserts the text
 * before the first wait and schedules the remainder; continueAfterWait does the same with each
 * remainder until no wait is followed by text. Each scheduled piece carries the run number of its
 * start, and cancel() raises that number to void the older ones.
 */
#include "hotkeypanel/QKFetchlingTyping.h"

#include "hotkeypanel/QKFetchlingAction.h"
#include "platform/foundation/Log.h"
#include "platform/linux/InputSources.h"

#include <QPointer>
#include <QTimer>

namespace rr {

QKFetchlingTyping::QKFetchlingTyping(Inserter inserter, InputSources* sources, QObject* parent)
    : QObject(parent), m_inserter(std::move(inserter)), m_sources(sources)
{
    m_scheduler = [this](int ms, std::function<void()> block) {
        QTimer::singleShot(ms, this, std::move(block));
    };
}

void QKFetchlingTyping::cancel()
{
    // A scheduled block cannot be withdrawn, only outdated. The count is cleared here because
    // outdated pieces return without lowering it.
    ++m_run;
    m_pending = 0;
}

void QKFetchlingTyping::typeText(const QString& text)
{
    cancel();
    insert(text, 0);
}

bool QKFetchlingTyping::runAction(const QString& action, const QList<DMFieldPtr>& shownFields)
{
    cancel();
    m_totalWait = QKFetchlingAction::totalWaitTime(action);
    // References are resolved once, at the start: a piece after a wait types what was current then.
    const QString replaced = QKFetchlingAction::replaceActionsAndFields(action, shownFields);
    const auto split = QKFetchlingAction::splitStringByWait(replaced);
    const QString first = split ? split->before : replaced;
    if (split && !split->after.isEmpty()) {
        const quint64 run = m_run;
        // Scheduled before the first piece is inserted, so that a failing insert cancels this too.
        ++m_pending;
        m_scheduler(int(split->seconds * 1000),
                    [this, run, rest = split->after] { continueAfterWait(run, rest); });
    }
    // A lone "<wait2>" has nothing on either side: nothing is scheduled and the result is false.
    if (first.isEmpty())
        return m_pending > 0;
    insert(first, m_totalWait);
    return true;
}

void QKFetchlingTyping::continueAfterWait(quint64 run, const QString& rest)
{
    if (run != m_run)
        return;
    --m_pending;
    const auto split = QKFetchlingAction::splitStringByWait(rest);
    if (split && !split->after.isEmpty()) {
        ++m_pending;
        m_scheduler(int(split->seconds * 1000),
                    [this, run, after = split->after] { continueAfterWait(run, after); });
    }
    // Between two waits in a row the piece is empty; it is handed over all the same.
    insert(split ? split->before : rest, m_totalWait);
}

void QKFetchlingTyping::insert(const QString& text, double restoreAfterSeconds)
{
    QString previous;
    if (m_sources) {
        const QString current = m_sources->currentSourceID();
        // A later piece normally finds the US layout selected already, so previous stays empty and
        // it schedules no second return.
        if (current != InputSources::USSourceID &&
            m_sources->enabledSourceIDs().contains(InputSources::USSourceID) &&
            m_sources->selectSource(InputSources::USSourceID))
            previous = current;
    }
    Error error;
    if (!text.isEmpty() && !m_inserter(text, &error)) {
        QVLog(QStringLiteral("Fetchling stopped typing: %1").arg(error.localizedDescription()));
        cancel();
        emit typingFailed(error);
    }
    if (!previous.isEmpty()) {
        // With waits of 1.5 and 5 seconds the layout returns after 7000 ms. The block checks no
        // run number, so the layout comes back even after cancel() or a failure.
        m_scheduler(int((restoreAfterSeconds + 0.5) * 1000), [this, previous] {
            if (m_sources)
                m_sources->selectSource(previous);
        });
    }
}

} // namespace rr

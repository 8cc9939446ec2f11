/*
 * Puts secrets on the clipboard and takes them off when the timer fires, the lock is announced,
 * the application quits or the object is destroyed; all these paths end in clearIfStillHolding().
 * Each copy records the pasteboard's change count, and clearing goes ahead only while that count
 * still stands. Text is also kept in m_value for comparison, whereas items are tracked by
 * m_holdingItems alone; a copy of one kind drops the state of the other.
 */
#include "frameworks/CoreRurureru/QVEraseboard.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Pasteboard.h"

#include <QCoreApplication>
#include <QMimeData>

namespace rr {

QVEraseboard& QVEraseboard::sharedEraseboard()
{
    // Never deleted, so the destructor does not clear for this instance; the aboutToQuit
    // connection does.
    static QVEraseboard* eraseboard =
        new QVEraseboard(Pasteboard::general(), UserDefaults::standardUserDefaults());
    return *eraseboard;
}

QVEraseboard::QVEraseboard(Pasteboard& pasteboard, UserDefaults& defaults,
                           std::unique_ptr<SingleShotTimer> timer)
    : m_pasteboard(pasteboard), m_defaults(defaults),
      m_timer(timer ? std::move(timer) : std::make_unique<QtSingleShotTimer>())
{
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &QVEraseboard::clearIfStillHolding);
    // The lock may be announced from any thread; the clipboard is touched on the main thread.
    m_lockObserver = NotificationCenter::defaultCenter().addObserver(
        this, QKApplicationWillLockNotification, nullptr, [this](const Notification&) {
            QMetaObject::invokeMethod(this, &QVEraseboard::clearIfStillHolding, Qt::AutoConnection);
        });
}

QVEraseboard::~QVEraseboard()
{
    NotificationCenter::defaultCenter().removeObserver(m_lockObserver);
    clearIfStillHolding();
}

int QVEraseboard::clearIntervalMs() const
{
    bool isNumber = false;
    const double seconds = m_defaults.objectForKey(ClearIntervalKey).toDouble(&isNumber);
    // A setting of 30 gives 30000; 0 or a text that is no number gives 90000. The cap of one day,
    // 86400000 ms, keeps the product within an int.
    return static_cast<int>((isNumber && seconds > 0 ? qMin(seconds, 86400.0) : kDefaultClearInterval) *
                            1000);
}

void QVEraseboard::setString(const QString& text)
{
    if (!Dispatch::isMainThread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { setString(text); }, Qt::QueuedConnection);
        return;
    }
    m_pasteboard.setString(text, Pasteboard::Content::Secret);
    m_holdingItems = false;
    m_value = SecureString::fromQString(text);
    // Read after the write, so that this copy does not itself count as a later change.
    m_changeCountAfterCopy = m_pasteboard.changeCount();
    m_timer->start(clearIntervalMs(), [this] { clearIfStillHolding(); });
}

bool QVEraseboard::writePasteboardItems(QMimeData* items)
{
    if (!items || items->formats().isEmpty()) {
        // Ownership passes even when the items are refused, so the caller must not delete them.
        delete items;
        return false;
    }
    m_value.clear();
    m_pasteboard.setMimeData(items, Pasteboard::Content::Secret);
    m_holdingItems = true;
    m_changeCountAfterCopy = m_pasteboard.changeCount();
    m_timer->start(clearIntervalMs(), [this] { clearIfStillHolding(); });
    return true;
}

bool QVEraseboard::clearIfStillHolding()
{
    m_timer->stop();
    if (m_holdingItems) {
        m_holdingItems = false;
        // There is no stored value to compare for items, so the change count alone decides.
        if (m_pasteboard.changeCount() != m_changeCountAfterCopy)
            return false;
        m_pasteboard.clearContents();
        return true;
    }
    if (m_value.isEmpty())
        return false;
    bool cleared = false;
    // Both tests: no change seen since the copy, and the same text still there.
    if (m_pasteboard.changeCount() == m_changeCountAfterCopy) {
        QString expected = m_value.toQStringUnsafe();
        cleared = m_pasteboard.clearIfStillHolds(expected);
        wipe(expected);
    }
    // Forgotten even when nothing was cleared: the clipboard has moved on, and the secret need not
    // stay in memory.
    m_value.clear();
    return cleared;
}

} // namespace rr

#pragma once

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/foundation/SingleShotTimer.h"

#include <QObject>
#include <memory>

class QMimeData;

namespace rr {

class Pasteboard;
class UserDefaults;

// Every copy of a secret goes through here: the value goes to the clipboard with the secret
// hint, and is cleared after the configured time, when the vault locks and when the application
// quits. It is cleared only while the clipboard still holds the very value put there, so that
// whatever the user copied since is left alone. Main thread.
class QVEraseboard : public QObject {
    Q_OBJECT
  public:
    // Seconds until a copied value is cleared (a number; the default when absent or not above 0).
    static inline const QString ClearIntervalKey = QStringLiteral("QVEraseboardClearIntervalKey");
    static constexpr double kDefaultClearInterval = 90.0;
    // It clears on QKApplicationWillLockNotification, which the application posts when it locks.

    static QVEraseboard& sharedEraseboard();
    // Without a timer the clearing runs on the Qt event loop.
    QVEraseboard(Pasteboard& pasteboard, UserDefaults& defaults,
                 std::unique_ptr<SingleShotTimer> timer = nullptr);
    ~QVEraseboard() override;

    // From any thread; the copy itself happens on the main thread.
    void setString(const QString& text);
    Pasteboard& pasteboard() const { return m_pasteboard; }
    // Copied files (their contents under their own types), cleared like a copied value while
    // nothing else was copied since. Main thread; takes the data over. NO when there was nothing.
    bool writePasteboardItems(QMimeData* items);

    // Clears now if the clipboard still holds what was copied here.
    bool clearIfStillHolding();
    bool isHoldingValue() const { return !m_value.isEmpty() || m_holdingItems; }
    int clearIntervalMs() const;

  private:
    Pasteboard& m_pasteboard;
    UserDefaults& m_defaults;
    SecureString m_value;
    bool m_holdingItems = false;
    int m_changeCountAfterCopy = 0;
    std::unique_ptr<SingleShotTimer> m_timer;
    ObserverToken m_lockObserver = 0;
};

} // namespace rr

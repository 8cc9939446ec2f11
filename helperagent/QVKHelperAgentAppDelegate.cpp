/*
 * Holds one user-chosen global hot key and turns each press into a notification to the main
 * application, or into a launch when that application is not on the session bus. The key comes
 * from stored preferences at launch and later from change notifications, and both routes end in
 * _registerHotKey, which drops the old key, takes the new one and stores the choice. With a portal
 * set, the portal binds the key; otherwise it is grabbed directly, together with a Caps Lock twin.
 * m_hotKey is the shared state: while it is null, portal activations and failure signals are
 * ignored.
 */
#include "helperagent/QVKHelperAgentAppDelegate.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/linux/DistributedNotificationCenter.h"
#include "platform/linux/GlobalHotKey.h"
#include "platform/linux/HelperAgentChannel.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "platform/linux/UserNotificationCenter.h"
#include "platform/ui/Alert.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace rr {

namespace {
QString helperDefaultsFile()
{
    return Paths::configDirectory() + QStringLiteral("/SKEINHelperAgent.conf");
}

constexpr int kLockBit = 0x2; // X11 LockMask: the Caps Lock twin
} // namespace

QVKHelperAgentAppDelegate::QVKHelperAgentAppDelegate(DistributedNotificationCenter& center,
                                                     GlobalHotKeyCenter& hotKeys, QObject* parent)
    : QObject(parent), m_center(center), m_hotKeys(hotKeys), m_defaults(helperDefaultsFile())
{
    // A grab can also be lost after it first succeeded. Only the main identifier is reported, so
    // losing the Caps Lock twin as well does not produce a second notification for the same key.
    connect(&m_hotKeys, &GlobalHotKeyCenter::regrabFailed, this,
            [this](const QString& identifier, const Error& error) {
                if (identifier == HotKeyIdentifier && m_hotKey)
                    reportGrabFailure(m_hotKey->keyCombination(), error.localizedDescription());
            });
}

QVKHelperAgentAppDelegate::~QVKHelperAgentAppDelegate()
{
    // The observer added at launch captures this, so it must be gone before the object is.
    m_center.removeObserversOwnedBy(this);
}

// Call this before applicationDidFinishLaunching: _registerHotKey picks its route when it runs,
// and setting a portal later does not move a key that is already grabbed.
void QVKHelperAgentAppDelegate::usePortal(PortalGlobalShortcuts* portal)
{
    m_portal = portal;
    connect(portal, &PortalGlobalShortcuts::activated, this, [this](const QString& identifier) {
        if (identifier == HotKeyIdentifier && m_hotKey)
            globalHotKeyPressed();
    });
    connect(portal, &PortalGlobalShortcuts::bound, this,
            [](const QString&) { QVLog("Registered the hot key with the desktop portal"); });
    // Binding answers through signals rather than a return value, so a refusal is reported from
    // here, with the combination read from m_hotKey.
    connect(portal, &PortalGlobalShortcuts::failed, this, [this](const QString& reason) {
        if (m_hotKey)
            reportGrabFailure(m_hotKey->keyCombination(), reason);
    });
}

void QVKHelperAgentAppDelegate::applicationDidFinishLaunching()
{
    const QVariant stored = m_defaults.objectForKey(HelperAgentChannel::HotKeyPreferenceKey);
    // A missing preference and a stored empty one differ: nothing stored gives the default key,
    // while an empty map goes through fromPropertyList and leaves the helper without a key.
    const KeyCombination combination = stored.isNull() ? KeyCombination(kDefaultKeyCode, kDefaultModifiers)
                                                       : KeyCombination::fromPropertyList(stored.toMap());
    // This also writes the preference back, so after a first launch the default combination is
    // stored like a chosen one.
    _registerHotKey(combination.isEmpty() ? std::nullopt : std::optional(combination));
    m_center.addObserver(
        HelperAgentChannel::HotKeyChangedNotification, HelperAgentChannel::ApplicationBusName,
        [this](const DistributedNotification& n) { _globalHotKeyChangedNotification(n.object); }, this);
}

// X11 grabs match the exact modifier state, so a key grabbed without the lock bit would not fire
// while Caps Lock is on. The twin has the same key code and action with that bit added: modifiers
// 0x4 become 0x6.
std::shared_ptr<GlobalHotKey>
QVKHelperAgentAppDelegate::_capsLockVersion(const std::shared_ptr<GlobalHotKey>& hotKey) const
{
    const KeyCombination combination = hotKey->keyCombination();
    return std::make_shared<GlobalHotKey>(
        CapsLockTwinIdentifier, KeyCombination(combination.keyCode(), combination.modifiers() | kLockBit),
        [this] { const_cast<QVKHelperAgentAppDelegate*>(this)->globalHotKeyPressed(); });
}

bool QVKHelperAgentAppDelegate::registerHotKey(const std::shared_ptr<GlobalHotKey>& hotKey)
{
    Error error;
    // The twin is tried only once the plain key is held, so a refused combination is reported once
    // and leaves no twin behind.
    if (!m_hotKeys.registerHotKey(hotKey, &error)) {
        reportGrabFailure(hotKey->keyCombination(), error.localizedDescription());
        return false;
    }
    return m_hotKeys.registerHotKey(_capsLockVersion(hotKey), &error);
}

void QVKHelperAgentAppDelegate::unregisterHotKey(const std::shared_ptr<GlobalHotKey>& hotKey)
{
    m_hotKeys.unregisterHotKey(hotKey);
}

void QVKHelperAgentAppDelegate::_registerHotKey(std::optional<KeyCombination> combination)
{
    // Twins included: every registered key goes, from a snapshot of the list.
    for (const auto& key : m_hotKeys.allHotKeys())
        unregisterHotKey(key);
    // Cleared before the early return below, so that a late portal signal finds no key to act on.
    m_hotKey.reset();
    if (!combination) {
        // An empty form, not none: none would bring the default back at the next login.
        m_defaults.setObject(QVariantMap(), HelperAgentChannel::HotKeyPreferenceKey);
        QVLog("The hot key was cleared");
        return;
    }
    // Created on the portal route too, where it is never handed to m_hotKeys: the signal handlers
    // need it as the mark of an active key and for its combination.
    m_hotKey =
        std::make_shared<GlobalHotKey>(HotKeyIdentifier, *combination, [this] { globalHotKeyPressed(); });
    if (m_portal)
        m_portal->bindShortcut(HotKeyIdentifier, L("Show the Fetchling panel"), *combination);
    else if (registerHotKey(m_hotKey))
        QVLog(QStringLiteral("Registered the hot key %1/%2")
                  .arg(combination->keyCode())
                  .arg(combination->modifiers()));
    // Kept even when the grab failed: the next login tries the key the user chose again.
    m_defaults.setObject(combination->plistRepresentation(), HelperAgentChannel::HotKeyPreferenceKey);
}

void QVKHelperAgentAppDelegate::_globalHotKeyChangedNotification(const QString& object)
{
    if (object.isEmpty()) {
        _registerHotKey(std::nullopt);
        return;
    }
    // Strict decoding gives an empty array for malformed text instead of skipping the bad
    // characters. The root then stays an invalid variant and fails the type check below, with no
    // parser error to show.
    const QByteArray bytes =
        QByteArray::fromBase64(object.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    Error error;
    const QVariant root = bytes.isEmpty() ? QVariant() : PropertyList::read(bytes, &error);
    if (root.typeId() != QMetaType::QVariantMap) {
        QVLog(QStringLiteral("Error unarchiving keyCombo while registering new hot key: %1")
                  .arg(error.isNull() ? L("not a dictionary") : error.localizedDescription()));
        // An unreadable message acts like an explicit clear: the old key is released and the empty
        // form is stored.
        _registerHotKey(std::nullopt);
        return;
    }
    const KeyCombination combination = KeyCombination::fromPropertyList(root.toMap());
    _registerHotKey(combination.isEmpty() ? std::nullopt : std::optional(combination));
}

void QVKHelperAgentAppDelegate::globalHotKeyPressed()
{
    // Presses run from the X connection's reader: leave it before starting programs or alerts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_isApplicationRunning()) {
                QVLog("Rurureru is running, posting hot key notification");
                _postHotKeyNotification();
            } else {
                QVLog("Rurureru is not running, launching application");
                _launchSKEIN();
            }
        },
        Qt::QueuedConnection);
}

bool QVKHelperAgentAppDelegate::_isApplicationRunning() const
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Without a bus connection, or when the query fails and value() falls back to false, the
    // application counts as not running and the press leads to a launch.
    return bus && bus->isServiceRegistered(HelperAgentChannel::ApplicationBusName).value();
}

void QVKHelperAgentAppDelegate::_postHotKeyNotification()
{
    QVLog("Posting distributed notification for Rurureru");
    m_center.post(HelperAgentChannel::HotKeyPressedNotification);
}

// Looks beside the helper, then in a sibling app directory: from /opt/x/helper it tries
// /opt/x/helper/Rurureru, then /opt/x/app/Rurureru. The result has links and ".." resolved, and is
// empty when neither is executable.
QString QVKHelperAgentAppDelegate::applicationProgram()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {dir + QStringLiteral("/Rurureru"), dir + QStringLiteral("/../app/Rurureru")}) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

void QVKHelperAgentAppDelegate::_launchSKEIN()
{
    const QString marker =
        Paths::groupContainer() + QLatin1Char('/') + HelperAgentChannel::LaunchedViaHotKeyMarkerName;
    // The marker is written before the process starts, so it is already there when the application
    // begins. An existing one is left as it is, and a failed write is logged without stopping the
    // launch.
    if (!QFileInfo(marker).exists()) {
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(HelperAgentChannel::ApplicationGroupIdentifier.toUtf8()) < 0) {
            QVLog("Warning: unable to create sentinel file for hot key launch, weird things may happen");
            QVLog(QStringLiteral("Error returned by system: %1").arg(file.errorString()));
        }
    }
    // By location first, then by name on the PATH, as an installed copy would be found.
    bool launched = false;
    const QString beside = applicationProgram();
    if (!beside.isEmpty())
        launched = QProcess::startDetached(beside, {});
    // Reached both when no program was found nearby and when the one found could not be started.
    if (!launched) {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("Rurureru"));
        launched = !onPath.isEmpty() && QProcess::startDetached(onPath, {});
    }
    if (launched) {
        // A successful start only means the process exists, not that it listens yet, so the press
        // is posted a second later. The timer is tied to this object and does not fire after its
        // destruction.
        QTimer::singleShot(1000, this, [this] { _postHotKeyNotification(); });
        return;
    }
    Alert alert;
    alert.setAlertStyle(Alert::Style::Warning);
    alert.setMessageText(L("Unable to Launch Fetchling"));
    alert.setInformativeText(
        L("Fetchling is unable to locate and launch Rurureru, please check it is installed beside "
          "SKEINHelperAgent and that you have permission to access it."));
    alert.addButton(L("Dismiss"));
    alert.runModal();
}

void QVKHelperAgentAppDelegate::reportGrabFailure(const KeyCombination& combination, const QString& reason)
{
    const QKeyCombination event = combination.eventCombination();
    // Combinations without a Qt equivalent are shown by number: key code 65299 reads "keysym
    // 0xff13".
    const QString keys = event.key() != Qt::Key_unknown && event.toCombined() != 0
                             ? QKeySequence(event).toString(QKeySequence::NativeText)
                             : QStringLiteral("keysym 0x%1").arg(combination.keyCode(), 0, 16);
    // Both values go into one arg call, so a percent sequence inside the reason is not taken for a
    // placeholder.
    QVLog(QStringLiteral("Unable to register the hot key %1: %2").arg(keys, reason));
    UserNotificationCenter::current().add(
        {QStringLiteral("hotKeyUnavailable"),
         L("The Fetchling Hot Key Is Not Available"),
         L("%1: %2 Choose another hot key in Rurureru's General preferences.").arg(keys, reason),
         {},
         {}});
}

} // namespace rr

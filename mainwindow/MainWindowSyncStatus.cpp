/*
 * Shows the state of syncing in the main window: a status bar button with a tinted and at times
 * turning image, text bubbles above it, an alert for an error that halts syncing, and a sheet
 * while a large changeset is applied. install() makes the button and subscribes to the sync
 * notifications, whose handlers queue their work on m_context. refresh() then draws from the
 * shared sync state, and syncStateChanged() goes on to decide about alert, banner and bubble. The
 * changeset calls are queued on m_context too, which keeps them in order with each other.
 */
#include "mainwindow/MainWindowSyncStatus.h"

#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVErrorDictionary.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/UserNotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/Workspace.h"
#include "sync/QVSyncController.h"
#include "uikit/QKColor.h"

#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrlQuery>
#include <QVariantAnimation>
#include <QVersionNumber>

namespace rr {

MainWindowSyncStatus::MainWindowSyncStatus(Host& host) : m_host(host) {}

MainWindowSyncStatus::~MainWindowSyncStatus()
{
    // The observers were registered with m_context as their owner, so they are removed by that
    // address and not by this.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&m_context);
}

void MainWindowSyncStatus::install()
{
    QMainWindow* window = m_host.syncStatusWindow();
    // A second call changes nothing; it would otherwise add another button and register each
    // observer twice.
    if (m_button || !window)
        return;
    m_button = new QToolButton(window);
    m_button->setObjectName(QStringLiteral("rurureruCloudStatusButton"));
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(18, 18));
    QStatusBar* bar = window->statusBar();
    bar->setSizeGripEnabled(false);
    bar->addWidget(m_button);
    // The button is a child of the window and may outlive this object; with m_context as the
    // receiver the connection ends when m_context does.
    QObject::connect(m_button, &QToolButton::clicked, &m_context,
                     [this] { rurureruCloudStatusIconClicked(); });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Posted on any thread; the window changes on the main thread.
    const auto onMain = [this](std::function<void()> work) {
        // Queued even on the main thread, so the work does not run inside the code that posted the
        // notification. Calls still waiting when m_context is destroyed are dropped, and with them
        // their captured this.
        QMetaObject::invokeMethod(&m_context, std::move(work), Qt::QueuedConnection);
    };
    center.addObserver(&m_context, QVSyncConfigurationChangeNotification, nullptr,
                       [this, onMain](const Notification&) {
                           onMain([this] {
                               // After a change of configuration, messages already shown may be
                               // shown once more.
                               m_displayedPopoverMessages.clear();
                               refresh();
                           });
                       });
    center.addObserver(
        &m_context, QVRurureruCloudStatusNotification, nullptr,
        [this, onMain](const Notification& notification) {
            // Read out on the posting thread and copied into the queued call, as the notification
            // is only borrowed for the length of this handler.
            const LCSyncStatus status =
                notification.userInfo().value(QVRurureruCloudStatusNotificationInfoKey).value<LCSyncStatus>();
            onMain([this, status] { syncStateChanged(status); });
        });
    center.addObserver(
        &m_context, QVBackgroundSyncNotification, nullptr,
        [this, onMain](const Notification&) { onMain([this] { backgroundSyncChangedData(); }); });
    center.addObserver(&m_context, QVSessionNotifyUserOfLongRunningSyncNotificationKey, nullptr,
                       [this, onMain](const Notification& notification) {
                           const QString message =
                               notification.userInfo().value(QStringLiteral("text")).toString();
                           onMain([this, message] {
                               if (!message.isEmpty())
                                   presentPopoverWithText(message);
                           });
                       });
    // The notifications tell of later changes; this shows the state already reached.
    refresh();
}

bool MainWindowSyncStatus::statusHiddenForServiceType(int serviceType)
{
    return serviceType == QVSyncConfiguration::ServiceNone || serviceType == 5;
}

// The cloud service is the one whose image follows its state; the other services have a fixed one.
QString MainWindowSyncStatus::statusImageNameForServiceType(int serviceType)
{
    switch (serviceType) {
    case QVSyncConfiguration::ServiceWiFi:
        return QStringLiteral("service.wifi");
    case QVSyncConfiguration::ServiceDropbox:
        return QStringLiteral("service.dropbox");
    case QVSyncConfiguration::ServiceDrive:
        return QStringLiteral("service.google");
    case QVSyncConfiguration::ServiceLocalFolder:
        return QStringLiteral("service.folder");
    case QVSyncConfiguration::ServiceCloud:
        return RurureruSyncState::sharedState().cloudServiceStateIconName();
    default:
        return {};
    }
}

// For the cloud service this is the same message that syncStateChanged() may show as a bubble.
QString MainWindowSyncStatus::statusTooltipForServiceType(int serviceType)
{
    switch (serviceType) {
    case QVSyncConfiguration::ServiceWiFi:
        return QStringLiteral("Desktop WiFi Sync");
    case QVSyncConfiguration::ServiceDropbox:
        return QStringLiteral("Dropbox Sync");
    case QVSyncConfiguration::ServiceDrive:
        return QStringLiteral("Google Drive Sync");
    case QVSyncConfiguration::ServiceLocalFolder:
        return QStringLiteral("Local Folder Sync");
    case QVSyncConfiguration::ServiceCloud:
        return RurureruSyncState::sharedState().cloudServiceStateMessage();
    default:
        return {};
    }
}

// Reads everything anew from the shared state and the host, so it can be called at any time and
// repeatedly. Before install() has made the button it does nothing.
void MainWindowSyncStatus::refresh()
{
    if (!m_button)
        return;
    const int serviceType = RurureruSyncState::sharedState().syncConfiguration().syncServiceType();
    // A locked window hides the status whatever the service is.
    const bool hidden = statusHiddenForServiceType(serviceType) || m_host.syncStatusLocked();
    // No bar at all without a service: the window keeps its usual layout.
    if (QMainWindow* window = m_host.syncStatusWindow())
        window->statusBar()->setVisible(!hidden);
    m_button->setVisible(!hidden);
    const QString path = LCSyncStatus::imagePath(statusImageNameForServiceType(serviceType));
    const bool cloud = serviceType == QVSyncConfiguration::ServiceCloud;
    // Other services carry no cloud state, so -1 is what the turning states below are compared
    // with.
    const int cloudState = cloud ? RurureruSyncState::sharedState().cloudServiceState() : -1;
    // The image turns only while it is shown and the cloud is syncing or initializing. Hiding the
    // button passes false here and so stops the animation too.
    showStatusImage(path,
                    cloud ? statusTintForCloudServiceState(cloudState, m_button->palette())
                          : QKColor::named(QStringLiteral("rurureruControlTextColor")).resolve(m_button),
                    !hidden && (cloudState == RurureruSyncState::CloudSyncing ||
                                cloudState == RurureruSyncState::CloudInitializing));
    m_button->setToolTip(statusTooltipForServiceType(serviceType));
    m_button->setAccessibleName(statusTooltipForServiceType(serviceType));
    // Without the remembered text, neither the bubble's timer nor the next state change hides a
    // tooltip on its behalf.
    if (serviceType != QVSyncConfiguration::ServiceCloud)
        m_popoverText.clear();
}

// Auto sync turned off and being offline share the muted colour, and an error has the alert
// colour. States not named here get the ordinary control colour.
QColor MainWindowSyncStatus::statusTintForCloudServiceState(int state, const QPalette& palette)
{
    switch (state) {
    case RurureruSyncState::CloudAutoSyncOff:
    case RurureruSyncState::CloudOffline:
        return palette.color(QPalette::PlaceholderText);
    case RurureruSyncState::CloudError:
        return QKColor::named(QStringLiteral("redAlertColor")).resolve(palette);
    default:
        return QKColor::named(QStringLiteral("rurureruControlTextColor")).resolve(palette);
    }
}

// The animation is made at the first turn, so a null one means that the image has not turned yet.
bool MainWindowSyncStatus::isStatusImageSpinning() const
{
    return m_spin && m_spin->state() == QAbstractAnimation::Running;
}

void MainWindowSyncStatus::showStatusImage(const QString& path, const QColor& tint, bool spin)
{
    if (path.isEmpty()) {
        // With a null image drawStatusImage() returns early, so a step of the animation cannot
        // bring the old icon back.
        m_statusImage = QPixmap();
        if (m_spin)
            m_spin->stop();
        m_button->setIcon(QIcon());
        return;
    }
    // The shape of the image in the state's colour, as a template image is drawn.
    const qreal ratio = m_button->devicePixelRatioF();
    QPixmap image = QIcon(path).pixmap(m_button->iconSize(), ratio);
    QPainter painter(&image);
    // SourceIn keeps the transparency of what is already drawn and replaces its colour, so soft
    // edges stay soft in the new tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle counts device pixels while the painter works in logical units: at a ratio of
    // 2, 36 by 36 is filled over an area of 18 by 18, and the rest is clipped.
    painter.fillRect(image.rect(), tint);
    painter.end();
    m_statusImage = image;
    // The animation is stopped before the upright image is drawn, so that no further step turns it
    // again.
    if (!spin) {
        if (m_spin)
            m_spin->stop();
        drawStatusImage(0);
        return;
    }
    if (!m_spin) {
        // A turn takes 1.4 seconds and repeats until stopped, as the loop count is -1. The button
        // is the parent, so the animation goes with it.
        m_spin = new QVariantAnimation(m_button);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1400);
        m_spin->setLoopCount(-1);
        QObject::connect(m_spin, &QVariantAnimation::valueChanged, m_button,
                         [this](const QVariant& degrees) { drawStatusImage(degrees.toReal()); });
    }
    // A running turn goes on from its present angle. Starting it again at each refresh would make
    // the image jump back to the beginning.
    if (m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    // Shows a new image or tint at once instead of at the animation's next step.
    drawStatusImage(m_spin->currentValue().toReal());
}

void MainWindowSyncStatus::drawStatusImage(qreal degrees)
{
    if (!m_button || m_statusImage.isNull())
        return;
    // The upright image is used as it is, without a smoothed copy.
    if (qFuzzyIsNull(degrees)) {
        m_button->setIcon(QIcon(m_statusImage));
        return;
    }
    // One clockwise turn about the image's centre.
    QPixmap turned(m_statusImage.size());
    // The size above is in device pixels, so the copy needs the same ratio: 36 pixels at a ratio
    // of 2 are 18 logical units, the unit in which the centre is worked out below.
    turned.setDevicePixelRatio(m_statusImage.devicePixelRatio());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = m_statusImage.deviceIndependentSize();
    // For an image of 18 by 18 the origin moves to (9, 9), turns there and moves back; without the
    // two moves the image would swing about its top left corner.
    painter.translate(size.width() / 2, size.height() / 2);
    painter.rotate(degrees);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.drawPixmap(0, 0, m_statusImage);
    painter.end();
    m_button->setIcon(QIcon(turned));
}

// The first match wins: a halting error comes before a missing key, and a missing key before a
// missing sign-in. An empty answer means there is nothing for the user to do, and a click then
// opens no menu.
QString MainWindowSyncStatus::remedyTitle() const
{
    const RurureruSyncState& state = RurureruSyncState::sharedState();
    const QVSyncConfiguration& configuration = state.syncConfiguration();
    if (!configuration.haltingError().isNull())
        return tr("Show Sync Error");
    if (!configuration.hasSyncKey())
        return tr("Setup Sync Key");
    if (configuration.syncServiceType() == QVSyncConfiguration::ServiceCloud &&
        !QVSession::sharedSession().sessionClient().isAuthorized())
        return tr("Sign In to Rurureru Cloud");
    return {};
}

void MainWindowSyncStatus::rurureruCloudStatusIconClicked()
{
    m_popoverText.clear();
    const QString title = remedyTitle();
    if (title.isEmpty() || !m_button)
        return;
    const QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
    // Tests in the same order as remedyTitle(), so that the command fits the title shown. A remedy
    // added or moved there has to be added or moved here.
    const QString command = !configuration.haltingError().isNull()
                                ? QStringLiteral("presentAlertForHaltingError")
                            : !configuration.hasSyncKey() ? QStringLiteral("setupSyncKey")
                                                          : QStringLiteral("showRurureruCloudSignInWindow");
    QMenu menu(m_button);
    QAction* item = menu.addAction(title);
    // A menu closed without a choice answers null, which is not the item. A command the host does
    // not perform opens the sync preferences instead.
    if (menu.exec(m_button->mapToGlobal(QPoint(0, m_button->height()))) == item)
        if (!m_host.performSyncCommand(command))
            m_host.showSyncPreferences();
}

void MainWindowSyncStatus::presentPopoverWithText(const QString& text, double seconds)
{
    if (!m_button || !m_button->isVisible()) {
        m_queuedPopoverText = text;
        return;
    }
    m_popoverText = text;
    QToolTip::showText(m_button->mapToGlobal(QPoint(m_button->width() / 2, 0)), text, m_button);
    // Zero or less starts no timer, as with the -1 from syncStateChanged(); 2.5 seconds become
    // 2500 milliseconds.
    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &m_context, [this, text] {
            // Only the text this timer was started for is taken down: when a newer one has
            // replaced it, the old timer leaves that alone.
            if (m_popoverText == text) {
                m_popoverText.clear();
                QToolTip::hideText();
            }
        });
}

// Redraws first, then handles a halting error, the sign-in banner and the bubble, in that order.
// The status only says that there is an error; which one it is comes from the session.
void MainWindowSyncStatus::syncStateChanged(const LCSyncStatus& status)
{
    refresh();
    RurureruSyncState& state = RurureruSyncState::sharedState();
    QVSyncConfiguration& configuration = state.syncConfiguration();
    QVSession& session = QVSession::sharedSession();
    if (status.isError() && session.isLastErrorHaltingError()) {
        const Error error = session.lastError();
        // Set before the test for a repeated error: one that was alerted earlier raises no new
        // alert but still counts as halting for remedyTitle() and for the bubble below.
        configuration.setHaltingError(error);
        const QVariantMap form = QVErrorDictionary::dictionaryForError(error);
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Each halting error once: the one alerted last is remembered across launches.
        if (!form.isEmpty() && form != defaults.dictionaryForKey(QKSessionHaltingErrorKey)) {
            // Stored before the alert is asked for, so that the same error arriving again while
            // the alert is open compares equal and raises no second one.
            defaults.setObject(form, QKSessionHaltingErrorKey);
            presentAlertForHaltingError();
        }
    }
    // An expired cloud session asks for the password again; a sync that went well ends that.
    if (status.state() == LCSyncStatus::Ready)
        m_host.dismissCloudSignInBanner();
    else if (status.isError() && !session.isLastErrorHaltingError() && session.lastError().code() == 401 &&
             !m_host.syncStatusLocked())
        m_host.presentCloudSignInBanner();
    // True when remedyTitle() would have nothing to offer. Authorization counts for the cloud
    // service alone: a folder sync with a key and no halting error is well without any sign-in.
    const bool allWell = configuration.haltingError().isNull() && configuration.hasSyncKey() &&
                         (configuration.syncServiceType() != QVSyncConfiguration::ServiceCloud ||
                          session.sessionClient().isAuthorized());
    const QString message = state.cloudServiceStateMessage();
    if (!allWell && state.rurureruCloudStatus().state() != LCSyncStatus::Ready && !message.isEmpty() &&
        !m_displayedPopoverMessages.contains(message)) {
        // Each message is presented once, until a change of configuration empties the set.
        m_displayedPopoverMessages.insert(message);
        presentPopoverWithText(message, -1);
        // Going on would hide the text that was just presented.
        return;
    }
    // Also reached when the message was shown before, so an earlier bubble goes at the next state
    // change.
    if (!m_popoverText.isEmpty()) {
        m_popoverText.clear();
        QToolTip::hideText();
    }
}

void MainWindowSyncStatus::presentAlertForHaltingError()
{
    // Copied into the queued call, so the alert tells of this error even if the configuration has
    // another one, or none, by the time it runs.
    const Error error = RurureruSyncState::sharedState().syncConfiguration().haltingError();
    if (error.isNull())
        return;
    // Run from the event loop: the caller (a notification, a menu) goes on first.
    QMetaObject::invokeMethod(
        &m_context, [error] { runHaltingErrorAlert(error); }, Qt::QueuedConnection);
}

// Uses no member, so the modal loop in runModal() does not need this object to stay alive.
void MainWindowSyncStatus::runHaltingErrorAlert(const Error& error)
{
    Alert alert;
    alert.setAlertStyle(Alert::Style::Critical);
    alert.setMessageText(error.localizedDescription());
    alert.setInformativeText(
        QStringLiteral("%1\n\n%2")
            .arg(error.localizedFailureReason(),
                 tr("Rurureru Cloud Auto Sync will remain paused until you choose to resume.")));
    alert.addButton(tr("Dismiss"));
    alert.addButton(tr("Resume Auto Sync"));
    alert.addButton(tr("Email Support"));
    // Dismiss is the first button and falls to the default case, which leaves the halting error
    // set.
    switch (alert.runModal()) {
    case ModalResponse::SecondButton: {
        RurureruSyncState& state = RurureruSyncState::sharedState();
        // The halting error goes before the status turns ready, so that the two do not contradict
        // each other in between.
        state.syncConfiguration().clearHaltingErrorAndRemoveFromUserDefaults();
        state.setRurureruCloudStatus(LCSyncStatus::statusReady());
        // Ended on a global queue, so that the window does not wait for it.
        Dispatch::global(Priority::High, [] { QVSession::sharedSession().endSession(); });
        break;
    }
    case ModalResponse::ThirdButton:
        // An empty URL, the answer when no support address is known, is logged like a mail program
        // that failed to open.
        if (const QUrl url = haltingErrorSupportURL(error); url.isEmpty() || !Workspace::openURL(url))
            QVLog("Unable to open a support e-mail about the sync error");
        break;
    default:
        break;
    }
}

QUrl MainWindowSyncStatus::haltingErrorSupportURL(const Error& error)
{
    const QString address =
        QVBundledURLHandler::sharedHandler().stringForKey(QStringLiteral("QKSupportEmailAddressKey"));
    if (address.isEmpty())
        return {};
    // The build number is the version's parts as digits: major·10000 + minor·100 + patch.
    const QVersionNumber version = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    // Parts 1, 12 and 3 give 10000 + 1200 + 3 = 11203. Minor and patch have to stay below 100, or
    // two versions could share a number; a part that is absent counts as 0.
    const qint64 build =
        version.majorVersion() * 10000LL + version.minorVersion() * 100 + version.microVersion();
    // The two error texts go into one arg() call, which fills both places at once: a percent sign
    // with a digit in the description is not taken for the place of the reason.
    const QString body =
        QStringLiteral("I received an auto sync error when running Rurureru. Please see the details below:\n"
                       "Rurureru for Linux version %1 (%2)\nschema: %3\n\n%4\n%5")
            .arg(QCoreApplication::applicationVersion())
            .arg(build)
            .arg(SkeinSchemaManager::kCurrentSchemaVersion)
            .arg(error.localizedDescription(), error.localizedFailureReason());
    QUrl url = Workspace::mailtoURL(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Auto Sync Error"));
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    return url;
}

// The timer hangs on the notification centre and holds its own copy of the notice, so the
// notification is sent even if this object is gone by then. A failed delivery is only logged.
void MainWindowSyncStatus::sendRurureruCloudPasswordRequiredNotification()
{
    UserNotificationCenter::Notification notice;
    notice.identifier = PasswordRequiredNotificationIdentifier;
    notice.title = tr("Password Required");
    notice.body = tr("Sign in to Rurureru Cloud to resume automatic syncing.");
    notice.categoryIdentifier = PasswordRequiredCategoryIdentifier;
    // A second later, as a banner the window shows first.
    QTimer::singleShot(1000, &UserNotificationCenter::current(), [notice] {
        UserNotificationCenter::current().add(notice, [](bool delivered) {
            if (!delivered)
                QVLog("No notification server took the cloud password notification");
        });
    });
}

// Between this and finishedSync() the editor does not observe the entry's attributes, so changes a
// sync makes meanwhile do not reach it that way.
void MainWindowSyncStatus::startedSync()
{
    if (QKEntryViewController* editor = m_host.syncEntryEditor())
        editor->stopObservingEntryAttributeChanges();
    QVLog("Started sync...");
}

// The host is asked for the editor again, so this may be another one than startedSync() stopped,
// or none.
void MainWindowSyncStatus::finishedSync()
{
    if (QKEntryViewController* editor = m_host.syncEntryEditor())
        editor->startObservingEntryAttributeChanges();
}

void MainWindowSyncStatus::backgroundSyncChangedData()
{
    if (m_host.syncStatusLocked())
        return;
    // While a record is being edited the reload is put off and only noted with the host, so that
    // the lists do not change under the edit.
    if (!m_host.editingRecord()) {
        QVLogger::sharedLogger().addTextToLog(
            QStringLiteral("Got the notification that background sync changed some data, let's reload!"));
        m_host.reloadAfterBackgroundSync();
    } else {
        m_host.markDataNeedsReload();
    }
    // Posted in both cases: MainWindowSearch counts it as a change of the vault and searches
    // afresh, even while the reload is still put off.
    NotificationCenter::defaultCenter().post(QKDatabaseMutatedOutsideOfModelNotification);
}

// The large-change-set sheet

void MainWindowSyncStatus::willApplyChangesetsOfSize(quint64 bytes, std::function<void()> completion)
{
    // Each path of the queued call below runs this once, also when no sheet is shown, as a caller
    // waiting for completion would otherwise go on waiting. The global queue keeps that work off
    // the main thread.
    const auto letGo = [completion] {
        if (completion)
            Dispatch::global(Priority::High, completion);
    };
    QMetaObject::invokeMethod(
        &m_context,
        [this, bytes, letGo] {
            QMainWindow* window = m_host.syncStatusWindow();
            // A changeset of exactly kLargeChangesetBytes still counts as small, and a sheet
            // already up is not doubled.
            if (bytes <= kLargeChangesetBytes || m_applyingLargeChangeset || !window) {
                letGo();
                return;
            }
            m_totalBytes = bytes;
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("Got the notification that we're applying a large changeset"));
            m_applyingLargeChangeset = true;
            m_host.setApplyingLargeChangeset(true);
            // Made with new because the sheet stays up after this call returns;
            // finishedApplyingChangeset() ends it.
            auto* alert = new Alert(window);
            alert->setAlertStyle(Alert::Style::Informational);
            alert->setMessageText(
                tr("Applying changes from %1").arg(QVSyncController::sharedController()->serviceName()));
            alert->setInformativeText(tr("Please wait"));
            alert->addButton(tr("Cancel"));
            auto* bar = new QProgressBar;
            bar->setFixedSize(200, 10);
            bar->setTextVisible(false);
            // Bytes as a fraction of a thousand: a progress bar's range is an int.
            bar->setRange(0, 1000);
            alert->setAccessoryView(bar);
            m_changesetBusyAlert = alert;
            m_changesetProgress = bar;
            // The sheet also ends with ModalResponse::OK when the changeset is done. Only the
            // first button, Cancel, goes on to stop the sync.
            alert->beginSheetModalForWindow(window, [](int returnCode) {
                if (returnCode != ModalResponse::FirstButton)
                    return;
                // Cancel stops the run that applies; the vault keeps what it had.
                QVSyncController* controller = QVSyncController::sharedController();
                // The sync may have ended while the sheet was still up, and then there is nothing
                // to cancel.
                if (controller->syncInProgress())
                    controller->cancelSyncOperation();
            });
            // Last, so that the host knows of the changeset and the sheet is in place before
            // completion runs.
            letGo();
        },
        Qt::QueuedConnection);
}

// The exchange answers the old value: the first caller gets false and queues an update, and later
// ones get true and return until it has run. As bytes is the amount applied so far and not a step,
// a dropped call is made good by the next one that gets through.
void MainWindowSyncStatus::numberOfChangesetBytesApplied(quint64 bytes)
{
    // On the applying thread: at most one update waits on the main queue.
    if (m_updatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this, bytes] {
            // Cleared before the test for the sheet: left set on that return, it would shut out
            // every later update.
            m_updatePending = false;
            if (!m_changesetBusyAlert)
                return;
            // At least 1, as it is the divisor below.
            const quint64 total = std::max<quint64>(m_totalBytes, 1);
            const QLocale locale;
            const QString text =
                tr("Applying changes (%1/%2)")
                    .arg(locale.formattedDataSize(qint64(bytes)), locale.formattedDataSize(qint64(total)));
            m_changesetBusyAlert->setInformativeText(text);
            // 3 million of 12 million bytes give 3 million * 1000 / 12 million = 250, a quarter of
            // the bar. Dividing first would give 0, and the cap at the total keeps the value
            // within 1000.
            if (m_changesetProgress)
                m_changesetProgress->setValue(int(std::min<quint64>(bytes, total) * 1000 / total));
        },
        Qt::QueuedConnection);
}

void MainWindowSyncStatus::finishedApplyingChangeset()
{
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Also runs after a small changeset, where the flag is already false and there is no
            // sheet to end.
            m_applyingLargeChangeset = false;
            m_host.setApplyingLargeChangeset(false);
            if (m_changesetBusyAlert)
                SheetManager::shared().endSheet(m_changesetBusyAlert, ModalResponse::OK);
            // A progress update that runs after this finds no alert and returns.
            m_changesetBusyAlert = nullptr;
        },
        Qt::QueuedConnection);
}

} // namespace rr

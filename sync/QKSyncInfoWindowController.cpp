/*
 * Shows one row for each sync remote of the vault, with a button that makes this device forget it.
 * Showing the window ends the sync session first, and the session's callback then reads the
 * remotes and rebuilds the rows on the main thread. A change notification or a confirmed delete
 * goes straight to that same rebuild. The remotes list and the row widgets are replaced together,
 * so the rows match the list that the delete handler searches.
 */
#include "sync/QKSyncInfoWindowController.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

// The count is the gap between the two numbers: local 12 and seen 9 give "3 local unseen changes",
// 12 and 11 give "1 local unseen change". Equal numbers, or a seen number ahead of the local one,
// give "Up to date".
QString SyncInfoRowViewController::statusText(qint64 localCSN, qint64 seenLocalCSN)
{
    const qint64 unseen = localCSN - seenLocalCSN;
    if (unseen < 1)
        return L("Up to date");
    return L("%1 local unseen change%2").arg(unseen).arg(unseen == 1 ? QString() : QStringLiteral("s"));
}

QKSyncInfoWindowController::QKSyncInfoWindowController(VeilDBManager& manager, QObject* parent)
    : WindowController(QStringLiteral("QKSyncInfoWindowController"), parent), m_manager(manager)
{
    // The address of m_observing serves as the owner token, so the destructor can take this
    // observer out without keeping a handle.
    NotificationCenter::defaultCenter().addObserver(&m_observing, QVSessionRemotesDidChange, nullptr,
                                                    [this](const Notification&) {
                                                        // The rebuild touches widgets, so it is queued to
                                                        // the main thread, and the controller may be gone by
                                                        // the time it runs. Before makeWindow has run, the
                                                        // box, layout and label are still null, hence the
                                                        // isWindowLoaded test.
                                                        QPointer<QKSyncInfoWindowController> self(this);
                                                        Dispatch::main([self] {
                                                            if (self && self->isWindowLoaded())
                                                                self->_setupSyncServicesInfo();
                                                        });
                                                    });
}

QKSyncInfoWindowController::~QKSyncInfoWindowController()
{
    // The observer captures a bare this, so it must be removed before the object goes.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&m_observing);
}

QWidget* QKSyncInfoWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("syncInfoWindow"));
    window->setWindowTitle(L("Sync Information"));
    window->resize(560, 360);
    auto* layout = new QVBoxLayout(window);
    auto* title = new QLabel(L("Sync Information"), window);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    m_box = new QGroupBox(window);
    auto* boxLayout = new QVBoxLayout(m_box);
    auto* scroll = new QScrollArea(m_box);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(rows);
    // The stretch stays the last item and pushes the rows to the top; _setupSyncServicesInfo
    // inserts in front of it.
    m_rowsLayout->addStretch();
    scroll->setWidget(rows);
    boxLayout->addWidget(scroll);
    layout->addWidget(m_box, 1);
    m_noServicesLabel =
        new QLabel(L("This vault has not synced with another device or service yet."), window);
    m_noServicesLabel->setWordWrap(true);
    m_noServicesLabel->hide();
    layout->addWidget(m_noServicesLabel);
    layout->addStretch();
    // Both the box and the label start hidden, so neither answer is shown before the remotes have
    // been read.
    m_box->hide();
    window->installEventFilter(this);
    // No title-bar button everywhere (no window manager, some tiling ones): the keys close it too.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(keys, window), &QShortcut::activated, this, [this] { close(); });
    return window;
}

// The show event is only observed: it goes on to the base class, so the window still handles it.
bool QKSyncInfoWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Show)
        refreshAfterEndingSession();
    return WindowController::eventFilter(watched, event);
}

void QKSyncInfoWindowController::refreshAfterEndingSession()
{
    // The old rows stay out of sight until the session has ended, since their numbers may be
    // stale. The callback ignores the result and reads the remotes either way.
    m_box->hide();
    QPointer<QKSyncInfoWindowController> self(this);
    QVSession::sharedSession().endSessionAndRestart(true, [self](bool) {
        Dispatch::main([self] {
            if (self)
                self->_setupSyncServicesInfo();
        });
    });
}

void QKSyncInfoWindowController::_setupSyncServicesInfo()
{
    // With a locked database or a sync key of the wrong length the list and rows stay as they are.
    // A box hidden by refreshAfterEndingSession then stays hidden.
    if (!m_manager.isDatabaseUnlocked())
        return;
    QVSyncEngine engine(m_manager);
    if (engine.syncKey().size() != QVSyncSeal::kSyncKeyBytes)
        return;
    m_remotes = engine.remotes();
    // Deleting a widget also takes it out of its layout, so only the stretch is left when the new
    // rows go in.
    for (QWidget* row : m_rows)
        delete row;
    m_rows.clear();
    if (m_remotes.isEmpty()) {
        m_box->hide();
        m_noServicesLabel->show();
        return;
    }
    m_box->show();
    m_noServicesLabel->hide();
    // Read once, so that all rows are compared with the same local number.
    const qint64 localCSN = engine.lastLocalCSN();
    for (const QVSyncRemote& remote : m_remotes) {
        QWidget* row = makeRow(remote, localCSN);
        // The index just before the stretch keeps list order: the first row goes in at 0, the
        // second at 1.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows.append(row);
    }
}

QWidget* QKSyncInfoWindowController::makeRow(const QVSyncRemote& remote, qint64 localCSN)
{
    // The row has no parent yet; inserting it into m_rowsLayout gives it one.
    auto* row = new QGroupBox;
    auto* grid = new QGridLayout(row);
    auto* name = new QLabel(QStringLiteral("%1 (%2)").arg(remote.name, remote.identifier), row);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* status = new QLabel(SyncInfoRowViewController::statusText(localCSN, remote.localCSNSeen), row);
    QFont large = status->font();
    large.setPointSize(16);
    status->setFont(large);
    status->setStyleSheet(SyncInfoRowViewController::isUpToDate(localCSN, remote.localCSNSeen)
                              ? QStringLiteral("color: #2e9d3a;")
                              : QStringLiteral("color: #d0342c;"));
    // A remote without a valid time gets an empty text after "Last sync:".
    const QString lastSync = remote.updatedAt.isValid()
                                 ? QLocale().toString(remote.updatedAt.toLocalTime(), QLocale::ShortFormat)
                                 : QString();
    grid->addWidget(name, 0, 0, 1, 3);
    grid->addWidget(status, 1, 0, 1, 3);
    // This is the last local change set the remote has seen, not the newest one in the vault; the
    // status line above shows the gap.
    grid->addWidget(new QLabel(L("Local change set: %1").arg(remote.localCSNSeen), row), 2, 0);
    grid->addWidget(new QLabel(L("Remote change set: %1").arg(remote.remoteCSNApplied), row), 2, 1);
    grid->addWidget(new QLabel(L("Last sync: %1").arg(lastSync), row), 3, 0, 1, 2);
    auto* remove = new QPushButton(L("Delete"), row);
    // The visible text is the same on each button, so the accessible name tells them apart.
    remove->setAccessibleName(L("Delete %1").arg(remote.name));
    grid->addWidget(remove, 3, 2, Qt::AlignRight);
    // The identifier is taken now: a refresh while the question is up must not change its answer.
    const QString identifier = remote.identifier;
    connect(remove, &QPushButton::clicked, this, [this, identifier] { deleteButtonClicked(identifier); });
    return row;
}

void QKSyncInfoWindowController::deleteButtonClicked(const QString& identifier)
{
    const auto found = std::find_if(m_remotes.begin(), m_remotes.end(), [&](const QVSyncRemote& remote) {
        return remote.identifier == identifier;
    });
    if (found == m_remotes.end())
        return;
    // A copy, because the modal alert runs an event loop in which a refresh can replace m_remotes
    // and leave the iterator dangling.
    const QVSyncRemote remote = *found;
    Alert alert(window());
    alert.setAlertStyle(Alert::Style::Warning);
    alert.setMessageText(L("Are you sure you wish to delete synchronization remote '%1' with UUID '%2'?")
                             .arg(remote.name, remote.identifier));
    alert.setInformativeText(
        L("This will delete your local reference to %1 (%2), it will not affect your remote copy")
            .arg(remote.name, remote.identifier));
    alert.addButton(L("Cancel"));
    alert.addButton(L("Yes"));
    // Yes is the second button, so Cancel or any other way out deletes nothing.
    if (alert.runModal() != ModalResponse::SecondButton)
        return;
    // Asked again after the alert, because the vault may have been locked while it was open.
    if (!m_manager.isDatabaseUnlocked())
        return;
    QVSyncEngine(m_manager).forgetRemote(identifier);
    _setupSyncServicesInfo();
}

} // namespace rr

/*
 * Shows figures about the open vault in a sheet and keeps them current while records change. A
 * refresh first ends and restarts the session, then reads the figures on a background queue, and
 * finally returns to the main thread to fill the labels. While changes are observed, each
 * notification restarts a single-shot timer whose timeout starts such a refresh. The observing
 * flag ties this together: it prevents double registration and silences notifications still on
 * their way when the sheet closes.
 */
#include "app/GetInfoWindowController.h"

#include "app/AppDelegate.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/SkeinInfo.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

// Record changes come in bursts (an import, a paste): one refresh for each burst.
constexpr int kRefreshDelayMs = 500;

// Without an application delegate the answer is false, so the figures can still be read when none
// is set up.
bool applicationIsLocked()
{
    const AppDelegate* delegate = AppDelegate::shared();
    return delegate && delegate->isLocked();
}

} // namespace

GetInfoWindowController::GetInfoWindowController(QObject* parent)
    : WindowController(QStringLiteral("GetInfo"), parent)
{
    // Single shot: one timeout gives one refresh, and the next change has to start the timer
    // again.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshDelayMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { updateStatisticsWithCompletion({}); });
}

GetInfoWindowController::~GetInfoWindowController()
{
    // The observer's callback captures this, so it has to be removed before the object goes.
    stopObservingChanges();
}

QWidget* GetInfoWindowController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("getInfoSheet"));
    m_sheet->setWindowTitle(tr("Database Info"));
    auto* layout = new QVBoxLayout(m_sheet);
    auto* title = new QLabel(tr("Database Info"), m_sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* form = new QFormLayout;
    // Adds one row and returns its value label. The dash stands until the first refresh fills it,
    // and the text can be selected with the mouse for copying.
    auto label = [this, form](const QString& caption, const char* name) {
        auto* value = new QLabel(QStringLiteral("—"), m_sheet);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, value);
        return value;
    };
    m_schemaVersion = label(tr("Schema version:"), "schemaVersion");
    m_databaseSize = label(tr("Database size:"), "databaseSize");
    m_categoriesCount = label(tr("Categories:"), "categoriesCount");
    m_entriesCount = label(tr("Entries:"), "entriesCount");
    m_fieldsCount = label(tr("Fields:"), "fieldsCount");
    m_imagesCount = label(tr("Images:"), "imagesCount");
    m_veilDBVersion = label(tr("Encryption:"), "VeilDBVersion");
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(tr("Done"), m_sheet);
    done->setObjectName(QStringLiteral("dismissButton"));
    done->setDefault(true);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(done, &QPushButton::clicked, this, &GetInfoWindowController::dismiss);
    // Ended by Escape or the lock as well: no refreshes for a sheet that is gone.
    connect(m_sheet, &QDialog::finished, this, [this] { stopObservingChanges(); });
    return m_sheet;
}

QDialog* GetInfoWindowController::sheet()
{
    // makeWindow sets the sheet and label pointers, so this accessor and those below call window()
    // before they return one.
    window();
    return m_sheet;
}
QLabel* GetInfoWindowController::schemaVersion()
{
    window();
    return m_schemaVersion;
}
QLabel* GetInfoWindowController::databaseSize()
{
    window();
    return m_databaseSize;
}
QLabel* GetInfoWindowController::categoriesCount()
{
    window();
    return m_categoriesCount;
}
QLabel* GetInfoWindowController::entriesCount()
{
    window();
    return m_entriesCount;
}
QLabel* GetInfoWindowController::fieldsCount()
{
    window();
    return m_fieldsCount;
}
QLabel* GetInfoWindowController::imagesCount()
{
    window();
    return m_imagesCount;
}
QLabel* GetInfoWindowController::VeilDBVersion()
{
    window();
    return m_veilDBVersion;
}

void GetInfoWindowController::updateStatisticsWithCompletion(std::function<void()> completion)
{
    // The work passes through several queued steps and may outlast this controller. The guarded
    // pointer is followed only on the main thread, after a null check.
    QPointer<GetInfoWindowController> self(this);
    VeilDBManager* manager = m_veilDBManager;
    QVSession::sharedSession().endSessionAndRestart(true, [self, manager, completion](bool) {
        Dispatch::global(Priority::High, [self, manager, completion] {
            // Checked here and not at the call, since the application can lock while the session
            // is ending. The manager is null until setVeilDBManager has been called.
            if (manager && !applicationIsLocked() && manager->isDatabaseUnlocked()) {
                const QVariantMap info = SkeinInfo::dictionaryForManager(*manager);
                const QString version = manager->cipherVersion();
                const QString provider = manager->cipherProvider();
                Dispatch::main([self, info, version, provider] {
                    if (!self)
                        return;
                    self->fillLabels(info);
                    // With either part unknown the label keeps its earlier text instead of showing
                    // half a description.
                    if (!version.isEmpty() && !provider.isEmpty())
                        self->m_veilDBVersion->setText(QStringLiteral("%1 %2").arg(version, provider));
                });
                QVStatisticsMessenger::postAction(QVStatisticsActionGetInfo);
            }
            if (completion)
                completion();
        });
    });
}

void GetInfoWindowController::fillLabels(const QVariantMap& info)
{
    // The labels must exist before they are filled, even if the sheet has not been asked for yet.
    window();
    // The version every vault is migrated to on opening.
    m_schemaVersion->setText(QString::number(SkeinSchemaManager::kCurrentSchemaVersion));
    // A key absent from the map converts to 0, here and for the counts below, so the label shows
    // zero.
    const qint64 size = info.value(SkeinInfo::SkeinInfoKeyDatabaseSize).toLongLong();
    // SI units count in thousands, with one decimal: 1500000 bytes show as 1.5 MB in an English
    // locale.
    m_databaseSize->setText(QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat));
    m_categoriesCount->setText(QString::number(info.value(SkeinInfo::SkeinInfoKeyCategoryCount).toInt()));
    m_entriesCount->setText(QString::number(info.value(SkeinInfo::SkeinInfoKeyEntryCount).toInt()));
    m_fieldsCount->setText(QString::number(info.value(SkeinInfo::SkeinInfoKeyFieldCount).toInt()));
    m_imagesCount->setText(QString::number(info.value(SkeinInfo::SkeinInfoKeyImageCount).toInt()));
}

void GetInfoWindowController::startObservingChanges()
{
    // A second call must not register a second observer.
    if (m_observing)
        return;
    m_observing = true;
    NotificationCenter::defaultCenter().addObserver(this, DataModelModifiedNotificationName, nullptr,
                                                    [this](const Notification& n) { _dataModelChanged(n); });
}

void GetInfoWindowController::stopObservingChanges()
{
    if (!m_observing)
        return;
    // Cleared first, so that a change already queued for the main thread finds it false and leaves
    // the timer alone. Stopping the timer drops a refresh that was still waiting.
    m_observing = false;
    m_refresh.stop();
    NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

void GetInfoWindowController::_dataModelChanged(const Notification& notification)
{
    (void)notification;
    // Records are saved on any thread; the timer belongs to the main one.
    QPointer<GetInfoWindowController> self(this);
    Dispatch::main([self] {
        // Starting a running timer begins its interval anew, so the refresh follows the last
        // change of a burst: changes at 0, 200 and 400 ms give one refresh at 900 ms.
        if (self && self->m_observing)
            self->m_refresh.start();
    });
}

void GetInfoWindowController::dismiss()
{
    // If ending the sheet then emits finished, the repeated call returns at once because the flag
    // is already cleared.
    stopObservingChanges();
    if (m_sheet)
        SheetManager::shared().endSheet(m_sheet, ModalResponse::OK);
}

} // namespace rr

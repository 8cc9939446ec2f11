/*
 * Runs SQLite's VACUUM on the database queue and words the outcome for a small sheet. The result
 * travels as a map: startCompacting fills it, the main thread hands it to the delegate, and the
 * two static formatters read it back. startCompacting leaves the labels alone; showResult is the
 * separate step that puts a result on the sheet and brings back OK. The widgets exist only once
 * makeWindow has run, so the public methods that touch them call window() first.
 */
#include "app/QKCompactDatabaseWindowController.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {
// These keys are shared by startCompacting and the formatters. The presence of the error key alone
// marks a failure, so a successful result must not carry it.
const QString kBeforeSize = QStringLiteral("beforeSize");
const QString kAfterSize = QStringLiteral("afterSize");
const QString kError = QStringLiteral("error");
} // namespace

QKCompactDatabaseWindowController::QKCompactDatabaseWindowController(VeilDBManager& manager, QObject* parent)
    : WindowController(QStringLiteral("QKCompactDatabaseWindowController"), parent), m_manager(manager)
{
}

QWidget* QKCompactDatabaseWindowController::makeWindow()
{
    // The child widgets belong to this dialog, so the raw member pointers to them are valid only
    // as long as it lives.
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("compactDatabaseSheet"));
    m_sheet->setWindowTitle(tr("Compact Database"));
    m_sheet->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(m_sheet);
    m_infoTextField = new QLabel(m_sheet);
    m_infoTextField->setObjectName(QStringLiteral("infoTextField"));
    QFont bold = m_infoTextField->font();
    bold.setBold(true);
    m_infoTextField->setFont(bold);
    layout->addWidget(m_infoTextField);
    m_moreInfoTextField = new QLabel(m_sheet);
    m_moreInfoTextField->setObjectName(QStringLiteral("moreInfoTextField"));
    m_moreInfoTextField->setWordWrap(true);
    layout->addWidget(m_moreInfoTextField);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_okButton = new QPushButton(tr("OK"), m_sheet);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    connect(m_okButton, &QPushButton::clicked, this, &QKCompactDatabaseWindowController::ok);
    // Comes last because it writes to both labels and the button, which must all exist by now.
    _resetInterface();
    return m_sheet;
}

QDialog* QKCompactDatabaseWindowController::sheet()
{
    // Called for its side effect: m_sheet stays null until makeWindow has run.
    window();
    return m_sheet;
}
QLabel* QKCompactDatabaseWindowController::infoTextField()
{
    window();
    return m_infoTextField;
}
QLabel* QKCompactDatabaseWindowController::moreInfoTextField()
{
    window();
    return m_moreInfoTextField;
}
QPushButton* QKCompactDatabaseWindowController::okButton()
{
    window();
    return m_okButton;
}

void QKCompactDatabaseWindowController::startCompacting()
{
    window();
    // The controller may be gone before the queued work ends, hence the guarded pointer. The
    // manager is held by a plain pointer and must outlive the block.
    QPointer<QKCompactDatabaseWindowController> self(this);
    VeilDBManager* manager = &m_manager;
    // On the database's queue: no other user of the connection runs in between.
    m_manager.inQueueAsync([self, manager] {
        QVariantMap result;
        try {
            const qint64 before = manager->databaseSize();
            // SQLite refuses VACUUM inside an open transaction, so none may be pending on this
            // connection.
            manager->execute(QStringLiteral("VACUUM;"));
            result = {{kBeforeSize, before}, {kAfterSize, manager->databaseSize()}};
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("Compaction failed: %1").arg(exception.message()));
            result = {{kError, exception.message()}};
        }
        // The delegate is looked up at delivery, on the main thread, so one that was set or
        // cleared during the run is respected.
        Dispatch::main([self, result] {
            if (self && self->m_delegate)
                self->m_delegate->didCompleteCompactingWithResult(result);
        });
    });
}

QString QKCompactDatabaseWindowController::headlineForResult(const QVariantMap& result)
{
    return result.contains(kError) ? L("An error occurred") : L("Compact completed");
}

QString QKCompactDatabaseWindowController::detailForResult(const QVariantMap& result)
{
    if (result.contains(kError))
        return L("Details: %1").arg(result.value(kError).toString());
    // With 2000000 bytes before and 1500000 after, the reduction is 500000 / 2000000 * 100, shown
    // as 25.00. A file that grew gives a negative figure.
    const float before = result.value(kBeforeSize).toFloat();
    const float after = result.value(kAfterSize).toFloat();
    // An empty file before compaction reduces by nothing rather than dividing by zero.
    const float reduction = before > 0 ? (before - after) / before * 100.0f : 0.0f;
    return L("Database size has been reduced by %1%.").arg(QString::asprintf("%0.2f", double(reduction)));
}

void QKCompactDatabaseWindowController::showResult(const QVariantMap& result)
{
    window();
    m_infoTextField->setText(headlineForResult(result));
    m_moreInfoTextField->setText(detailForResult(result));
    m_okButton->show();
}

void QKCompactDatabaseWindowController::ok()
{
    // Members are used again after this call, so the delegate must not delete the controller
    // inside it.
    if (m_delegate)
        m_delegate->endSheetController(*this);
    // Puts the progress text back so that the next run does not open with the previous result.
    _resetInterface();
}

void QKCompactDatabaseWindowController::_resetInterface()
{
    m_okButton->hide();
    m_moreInfoTextField->setText(L("Please do not quit Rurureru"));
    m_infoTextField->setText(L("Compact in progress"));
}

} // namespace rr

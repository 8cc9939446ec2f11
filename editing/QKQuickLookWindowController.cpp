/*
 * Puts a single field's value into a one-cell table inside a tool window and rebuilds that cell
 * whenever the field changes. The field may be set before or after the window is built: setField
 * refreshes a loaded window, and windowDidLoad picks up a field set earlier. One event filter
 * handles closing; it sits on the window and the table's viewport permanently and on the
 * application only between Show and Hide. Commands and their validation pass on to the next
 * responder, and the lock notification both closes the window and drops the field.
 */
#include "editing/QKQuickLookWindowController.h"

#include "editing/QKFieldTOTPCellView.h"
#include "editing/QKFieldValueCellView.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>

namespace rr {

namespace {
constexpr int kColumnSlack = 10;
constexpr double kWindowOpacity = 0.9;
constexpr int kLargeTypePointSize = 50;
} // namespace

QKQuickLookWindowController::QKQuickLookWindowController(const QString& windowNibName, QObject* parent)
    : WindowController(windowNibName, parent)
{
    // The value is shown in clear: the window goes with the lock.
    NotificationCenter::defaultCenter().addObserver(this, QKApplicationWillLockNotification, nullptr,
                                                    [this](const Notification&) {
                                                        // Closing alone would leave the value in the hidden
                                                        // window's cell; clearing the field removes that
                                                        // cell and this controller's hold on the field.
                                                        close();
                                                        setField(nullptr);
                                                    });
}

QKQuickLookWindowController::~QKQuickLookWindowController() = default;

QFont QKQuickLookWindowController::largeTypeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kLargeTypePointSize);
    return font;
}

QString QKQuickLookWindowController::displayedText(const DMField& field)
{
    return field.isTOTP() ? QKFieldTOTPCellView::codeText(field) : field.value();
}

QWidget* QKQuickLookWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Tool);
    window->setObjectName(QStringLiteral("QKQuickLookWindow"));
    // Closing only hides the window, so it can be shown again and m_tableView stays valid.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tableView = new QTableWidget(1, 1, window);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    // The table never takes the keyboard, which leaves key presses to the window itself.
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    // The column fills the window, which the main window sizes to the whole value.
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A table delivers mouse events to its viewport, so a filter on the window alone would miss
    // clicks on the table.
    m_tableView->viewport()->installEventFilter(this);
    layout->addWidget(m_tableView, 1);
    window->setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    return window;
}

bool QKQuickLookWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // While shown, the filter also sits on the application: Escape closes the window also when
    // the main window has the keyboard again, unless a menu or a dialog is there to take it.
    const bool shown = isWindowLoaded() && window()->isVisible();
    // Returning true after the close keeps the same Escape from also acting on the widget that had
    // the focus.
    if (shown && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget()) {
        close();
        return true;
    }
    // With the filter on the application, releases over other windows pass through here as well;
    // only those on the window or the viewport may close it. The loaded check comes first because
    // m_tableView is null until makeWindow has run.
    const bool ownWidget = isWindowLoaded() && (watched == window() || watched == m_tableView->viewport());
    if (ownWidget && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    if (watched == window() && event->type() == QEvent::Show)
        qApp->installEventFilter(this);
    else if (watched == window() && event->type() == QEvent::Hide) {
        qApp->removeEventFilter(this);
        // The pointer turns null if that window is deleted, and a hidden window is not brought
        // forward.
        if (m_returnWindow && m_returnWindow->isVisible())
            m_returnWindow->activateWindow();
    }
    return WindowController::eventFilter(watched, event);
}

bool QKQuickLookWindowController::respondsToCommand(const QString& command) const
{
    return m_nextResponder && m_nextResponder->respondsToCommand(command);
}

void QKQuickLookWindowController::performCommand(const QString& command, QObject* sender)
{
    if (m_nextResponder)
        m_nextResponder->performCommand(command, sender);
}

ValidationState QKQuickLookWindowController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    // Without a next responder the proposed state stands, just as no command is answered or
    // performed.
    return m_nextResponder ? m_nextResponder->validateItem(item, proposed) : proposed;
}

void QKQuickLookWindowController::windowDidLoad()
{
    window()->setWindowOpacity(kWindowOpacity);
    updateInterface();
}

void QKQuickLookWindowController::setField(const DMFieldPtr& field)
{
    m_field = field;
    if (isWindowLoaded())
        updateInterface();
}

void QKQuickLookWindowController::setColumnWidth(int width)
{
    // Kept even when there is no window, so columnWidth() reports the last width asked for.
    m_columnWidth = width;
    if (!window())
        return;
    // Only one limit can be in the way. With a maximum of 500, a width of 800 raises it to 810;
    // with a minimum of 30, a width of 5 lowers it to 1, since 5 less the slack would be negative.
    // A width between the limits changes neither.
    QHeaderView* header = m_tableView->horizontalHeader();
    if (width > header->maximumSectionSize())
        header->setMaximumSectionSize(width + kColumnSlack);
    else if (header->minimumSectionSize() > width)
        header->setMinimumSectionSize(std::max(1, width - kColumnSlack));
    m_tableView->setColumnWidth(0, width);
}

void QKQuickLookWindowController::setScrollViewHeightConstraint(int height)
{
    m_scrollViewHeight = height;
    if (!window())
        return;
    m_tableView->setFixedHeight(height);
    // The single row is as high as the table, so the value fills it with nothing to scroll.
    m_tableView->setRowHeight(0, height);
}

QKFieldCellView* QKQuickLookWindowController::cellView() const
{
    // Null before the window is built and null while the table holds no cell; progressView relies
    // on the cast passing null through.
    return m_tableView ? qobject_cast<QKFieldCellView*>(m_tableView->cellWidget(0, 0)) : nullptr;
}

QVTOTPProgressView* QKQuickLookWindowController::progressView() const
{
    auto* code = qobject_cast<QKFieldTOTPCellView*>(cellView());
    return code ? code->progressView() : nullptr;
}

// Needs a field: updateInterface, its caller, checks that first. The table takes ownership of the
// returned cell.
QKFieldCellView* QKQuickLookWindowController::makeCellView() const
{
    // Always in clear text: the user asked to see this value.
    if (m_field->isTOTP()) {
        auto* cell = new QKFieldTOTPCellView;
        cell->setForMagnifyDisplay(true);
        cell->setIsEditing(false);
        cell->setDisplayedMasked(false);
        cell->TOTPField()->setFont(largeTypeFont());
        cell->setObjectValue(m_field);
        return cell;
    }
    auto* cell = new QKFieldValueCellView;
    cell->setIsEditing(false);
    cell->setDisplayedMasked(false);
    cell->textField()->setFont(largeTypeFont());
    // A fresh QTextOption centres the text and puts the other options, such as wrapping, at their
    // defaults.
    cell->textField()->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    cell->setObjectValue(m_field);
    return cell;
}

void QKQuickLookWindowController::updateInterface()
{
    window()->setWindowTitle(m_field ? m_field->labelName() : QString());
    // Without a field (after the lock) no cell, and so no value, is left behind.
    m_tableView->removeCellWidget(0, 0);
    if (m_field)
        m_tableView->setCellWidget(0, 0, makeCellView());
}

} // namespace rr

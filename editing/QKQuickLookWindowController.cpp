#include "editing/QKQuickLookWindowController.h"

#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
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
                                                        close();
                                                        setField(nullptr);
                                                    });
}

QKQuickLookWindowController::~QKQuickLookWindowController()
{
    if (m_progressView)
        m_progressView->setDelegate(nullptr);
}

QFont QKQuickLookWindowController::largeTypeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kLargeTypePointSize);
    return font;
}

QString QKQuickLookWindowController::displayedText(const DMField& field)
{
    if (field.isTOTP())
        return currentTOTPCode(field.value()) + QLatin1Char(' ');
    return field.value();
}

QWidget* QKQuickLookWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Tool);
    window->setObjectName(QStringLiteral("QKQuickLookWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tableView = new QTableWidget(1, 1, window);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setWordWrap(true);
    // The whole value, always: a long one wraps, it is never cut off.
    m_tableView->setTextElideMode(Qt::ElideNone);
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setFont(largeTypeFont());
    m_tableView->viewport()->installEventFilter(this);
    layout->addWidget(m_tableView, 1);
    window->setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);

    m_progressView = new QVTOTPProgressView(window);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setDelegate(this);
    m_progressView->hide();
    layout->addWidget(m_progressView, 0, Qt::AlignVCenter);
    return window;
}

bool QKQuickLookWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // While shown, the filter also sits on the application: Escape closes the window also when
    // the main window has the keyboard again, unless a menu or a dialog is there to take it.
    const bool shown = isWindowLoaded() && window()->isVisible();
    if (shown && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget()) {
        close();
        return true;
    }
    const bool ownWidget = isWindowLoaded() && (watched == window() || watched == m_tableView->viewport());
    if (ownWidget && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    if (watched == window() && event->type() == QEvent::Show)
        qApp->installEventFilter(this);
    else if (watched == window() && event->type() == QEvent::Hide) {
        qApp->removeEventFilter(this);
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
    m_columnWidth = width;
    if (!window())
        return;
    // The column fills the table; at least the width asked for, so that nothing is cut off.
    m_tableView->horizontalHeader()->setMinimumSectionSize(std::max(0, width - kColumnSlack));
}

void QKQuickLookWindowController::setScrollViewHeightConstraint(int height)
{
    m_scrollViewHeight = height;
    if (!window())
        return;
    m_tableView->setFixedHeight(height);
    m_tableView->setRowHeight(0, height);
}

void QKQuickLookWindowController::updateInterface()
{
    window()->setWindowTitle(m_field ? m_field->labelName() : QString());
    auto* item = new QTableWidgetItem(m_field ? displayedText(*m_field) : QString());
    item->setTextAlignment(Qt::AlignCenter);
    m_tableView->setItem(0, 0, item);
    const bool twoStep = m_field && m_field->isTOTP();
    m_progressView->setVisible(twoStep);
    if (twoStep)
        m_progressView->startAnimating();
    else
        m_progressView->stopAnimating();
}

void QKQuickLookWindowController::progressCompleted()
{
    // A new period: the code shown has expired.
    if (m_field && m_field->isTOTP() && m_tableView)
        m_tableView->item(0, 0)->setText(displayedText(*m_field));
}

} // namespace rr

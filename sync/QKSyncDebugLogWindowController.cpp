/*
 * Shows the sync log in a window, as stored text or as a live stream, and has further screens for
 * the error log files. The logger hands lines to appendTextToRollingLog(), which adds them to a
 * string guarded by m_holderMutex; a timer moves that string into the text view. Starting and
 * stopping the stream registers or forgets this object at the logger and runs or halts the timer
 * with it. Showing the window runs viewWillAppear(), closing it ends the stream, and showScreen()
 * switches between the screens.
 */
#include "sync/QKSyncDebugLogWindowController.h"

#include "frameworks/CoreRurureru/QVSyncConfiguration.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/ui/Pasteboard.h"
#include "uikit/QKTextFinderBar.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

QKSyncDebugLogWindowController::QKSyncDebugLogWindowController(QObject* parent)
    : WindowController(QStringLiteral("QKSyncDebugLogWindowController"), parent)
{
}

QKSyncDebugLogWindowController::~QKSyncDebugLogWindowController()
{
    // The logger holds a pointer to this object while streaming; it must be dropped before the
    // object goes.
    QVLogger::sharedLogger().forgetRollingLogDelegate(this);
}

QWidget* QKSyncDebugLogWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("syncDebugLogWindow"));
    window->setWindowTitle(tr("Sync Debug Log"));
    window->resize(720, 520);
    auto* layout = new QVBoxLayout(window);

    auto* top = new QHBoxLayout;
    m_segments = new QButtonGroup(window);
    m_segments->setExclusive(true);
    const QStringList titles{tr("Log File"), tr("Streaming")};
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QPushButton(titles[i], window);
        segment->setCheckable(true);
        // The ids are the positions in titles, 0 for the log file and 1 for streaming; button(0),
        // button(1) and the segment handler rely on them.
        m_segments->addButton(segment, i);
        m_segmentButtons.append(segment);
        top->addWidget(segment);
    }
    top->addSpacing(12);
    m_streamingButton = new QPushButton(tr("Start Streaming"), window);
    // Being checkable, the button passes its new state with clicked, and streamRollingLog() takes
    // it as its argument.
    m_streamingButton->setCheckable(true);
    top->addWidget(m_streamingButton);
    top->addStretch();
    m_viewErrorLogsButton = new QPushButton(tr("Show Error Logs"), window);
    m_viewErrorLogsButton->setCheckable(true);
    top->addWidget(m_viewErrorLogsButton);
    layout->addLayout(top);

    m_logTextView = new QPlainTextEdit(window);
    m_logTextView->setReadOnly(true);
    m_logTextView->setObjectName(QStringLiteral("logTextView"));
    m_logTextView->setAccessibleName(tr("Sync log"));
    QFont font = m_logTextView->font();
    font.setPointSize(11);
    m_logTextView->setFont(font);
    m_errorLogTextView = new QPlainTextEdit(window);
    m_errorLogTextView->setReadOnly(true);
    m_errorLogTextView->setAccessibleName(tr("Error log"));
    m_errorLogTable = new QTableWidget(0, 3, window);
    // The two columns without a heading hold the View and Delete buttons of each row.
    m_errorLogTable->setHorizontalHeaderLabels({tr("Date"), QString(), QString()});
    m_errorLogTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_errorLogTable->verticalHeader()->hide();
    m_errorLogTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_errorLogTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The bar searches the log view alone, so that view has to exist before it.
    m_findBar = new QKTextFinderBar(m_logTextView, window);
    layout->addWidget(m_findBar);
    // The three views share this space and showScreen() leaves one of them visible.
    layout->addWidget(m_logTextView, 1);
    layout->addWidget(m_errorLogTextView, 1);
    layout->addWidget(m_errorLogTable, 1);

    auto* bottom = new QHBoxLayout;
    m_backToErrorLogListButton = new QPushButton(tr("Back"), window);
    m_deleteAllErrorLogsButton = new QPushButton(tr("Delete All"), window);
    m_findButton = new QPushButton(tr("Find…"), window);
    m_clearTextLogButton = new QPushButton(tr("Clear"), window);
    m_clipboardCopyButton = new QPushButton(tr("Copy"), window);
    bottom->addWidget(m_backToErrorLogListButton);
    bottom->addWidget(m_deleteAllErrorLogsButton);
    bottom->addStretch();
    bottom->addWidget(m_findButton);
    bottom->addWidget(m_clearTextLogButton);
    bottom->addWidget(m_clipboardCopyButton);
    layout->addLayout(bottom);

    // The timer only exists here; it runs while streaming is on.
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(kFlushIntervalMs);
    connect(m_flushTimer, &QTimer::timeout, this,
            &QKSyncDebugLogWindowController::_appendRollingLogToTextView);
    // idClicked and clicked come from the user's clicks and not from setChecked(), so the code can
    // set the buttons to match its state without running these handlers again.
    connect(m_segments, &QButtonGroup::idClicked, this,
            &QKSyncDebugLogWindowController::streamingLogSegmentedControlChanged);
    connect(m_streamingButton, &QPushButton::clicked, this,
            &QKSyncDebugLogWindowController::streamRollingLog);
    connect(m_viewErrorLogsButton, &QPushButton::clicked, this,
            &QKSyncDebugLogWindowController::viewErrorLogs);
    connect(m_backToErrorLogListButton, &QPushButton::clicked, this,
            &QKSyncDebugLogWindowController::backToErrorLogList);
    connect(m_deleteAllErrorLogsButton, &QPushButton::clicked, this,
            &QKSyncDebugLogWindowController::deleteAllErrorLogs);
    connect(m_clearTextLogButton, &QPushButton::clicked, this, &QKSyncDebugLogWindowController::clearLogText);
    connect(m_findButton, &QPushButton::clicked, this, &QKSyncDebugLogWindowController::activateSearchField);
    connect(m_clipboardCopyButton, &QPushButton::clicked, this,
            &QKSyncDebugLogWindowController::copyLogToClipboard);
    window->installEventFilter(this);
    // No title-bar button everywhere (no window manager, some tiling ones): the keys close it too.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(keys, window), &QShortcut::activated, this, [this] { close(); });
    connect(new QShortcut(QKeySequence::Find, window), &QShortcut::activated, this,
            &QKSyncDebugLogWindowController::activateSearchField);
    // The find bar's next and previous also from the log itself.
    connect(new QShortcut(QKeySequence::FindNext, window), &QShortcut::activated, m_findBar, [this] {
        // The first press only opens the bar; from then on it steps through the matches. The cast
        // gives both branches the type void.
        m_findBar->isFindInterfaceShown() ? void(m_findBar->findNext()) : activateSearchField();
    });
    connect(new QShortcut(QKeySequence::FindPrevious, window), &QShortcut::activated, m_findBar, [this] {
        m_findBar->isFindInterfaceShown() ? void(m_findBar->findPrevious()) : activateSearchField();
    });
    // Needs all the widgets made above, since it shows or hides each of them.
    showScreen(Screen::Log);
    return window;
}

bool QKSyncDebugLogWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Done at each showing and not once in makeWindow(), so the window follows the sync service in
    // use at that time.
    if (watched == window() && event->type() == QEvent::Show)
        viewWillAppear();
    return WindowController::eventFilter(watched, event);
}

void QKSyncDebugLogWindowController::windowWillClose()
{
    viewWillDisappear();
}

int QKSyncDebugLogWindowController::selectedSegment() const
{
    // Gives -1 before the window is made, and also while neither segment is checked.
    return m_segments ? m_segments->checkedId() : -1;
}

void QKSyncDebugLogWindowController::viewWillAppear()
{
    // With the cloud service the window opens on an empty view and a running stream, otherwise on
    // the stored log with the stream stopped.
    const bool cloud = RurureruSyncState::sharedState().syncConfiguration().syncServiceType() ==
                       QVSyncConfiguration::ServiceCloud;
    if (cloud) {
        m_logTextView->clear();
        m_displayingFileLogContents = false;
        m_segments->button(1)->setChecked(true);
        startStreaming();
    } else {
        m_segments->button(0)->setChecked(true);
        showStoredLog();
    }
    // The window reopens on the log, whichever screen it closed on.
    if (m_screen != Screen::Log) {
        // Hiding the error logs through viewErrorLogs() also resets the button's check mark and
        // title, which showScreen() alone would leave as they were.
        m_viewErrorLogsButton->setChecked(false);
        viewErrorLogs(false);
    }
    // Also needed if the log was on screen already: error logs may have appeared since, and this
    // decides anew whether their button is shown.
    showScreen(Screen::Log);
    m_streamingButton->setFocus(Qt::OtherFocusReason);
}

void QKSyncDebugLogWindowController::viewWillDisappear()
{
    // The logger is let go before the string is emptied; the other way round, a line arriving in
    // between would turn up in the next stream.
    QVLogger::sharedLogger().forgetRollingLogDelegate(this);
    // The timer is made in makeWindow(), so it may not exist yet.
    if (m_flushTimer)
        m_flushTimer->stop();
    std::lock_guard lock(m_holderMutex);
    m_rollingLogHolder.clear();
}

void QKSyncDebugLogWindowController::showStoredLog()
{
    // Stopped first, so that no waiting lines are added below the file's text.
    stopStreaming();
    m_logTextView->setPlainText(QVLogger::sharedLogger().getLogContents());
    m_logTextView->verticalScrollBar()->setValue(m_logTextView->verticalScrollBar()->maximum());
    // Tells the streaming handlers that the view holds file text, which they clear before live
    // lines are added.
    m_displayingFileLogContents = true;
}

void QKSyncDebugLogWindowController::startStreaming()
{
    // The text already in the view is left alone; callers clear it when it came from the file.
    QVLogger::sharedLogger().setRollingLogDelegate(this);
    m_streamingButton->setChecked(true);
    m_streamingButton->setText(tr("Stop Streaming"));
    m_flushTimer->start();
}

void QKSyncDebugLogWindowController::stopStreaming()
{
    QVLogger::sharedLogger().forgetRollingLogDelegate(this);
    m_streamingButton->setChecked(false);
    m_streamingButton->setText(tr("Start Streaming"));
    m_flushTimer->stop();
    // Lines that arrived since the last timer tick are dropped, not written to the view.
    std::lock_guard lock(m_holderMutex);
    m_rollingLogHolder.clear();
}

void QKSyncDebugLogWindowController::streamingLogSegmentedControlChanged(int segment)
{
    if (segment != 1) {
        showStoredLog();
        return;
    }
    // Text from an earlier stream is kept, and new lines continue below it.
    if (m_displayingFileLogContents) {
        m_logTextView->clear();
        m_displayingFileLogContents = false;
    }
    startStreaming();
}

void QKSyncDebugLogWindowController::streamRollingLog(bool on)
{
    if (m_displayingFileLogContents) {
        m_logTextView->clear();
        m_displayingFileLogContents = false;
    }
    if (on) {
        // Starting from the button also selects the streaming segment. Stopping leaves that
        // segment selected and the streamed text in the view.
        m_segments->button(1)->setChecked(true);
        startStreaming();
    } else {
        stopStreaming();
    }
}

// Touches the guarded string and no widget, so the logger can call it from a thread other than the
// GUI's.
void QKSyncDebugLogWindowController::appendTextToRollingLog(const QString& text)
{
    std::lock_guard lock(m_holderMutex);
    m_rollingLogHolder += text;
    // Each message ends its own line, so the next one never continues it.
    if (!text.endsWith(QLatin1Char('\n')))
        m_rollingLogHolder += QLatin1Char('\n');
    // The oldest text goes first: at 50 characters over the limit the first 50 are removed, even
    // if that cuts a line in two. This bounds the memory used between two ticks.
    if (m_rollingLogHolder.size() > kMaximumHeldCharacters)
        m_rollingLogHolder.remove(0, m_rollingLogHolder.size() - kMaximumHeldCharacters);
}

void QKSyncDebugLogWindowController::_appendRollingLogToTextView()
{
    QString text;
    {
        std::lock_guard lock(m_holderMutex);
        // Swapping takes the whole text and leaves an empty string in one short step. The slow
        // insertion below runs without the lock, so the logger does not wait for it.
        text.swap(m_rollingLogHolder);
    }
    if (text.isEmpty() || !m_logTextView)
        return;
    // A cursor of its own writes at the end whatever the user has selected; the view's read-only
    // state stops user input, not this.
    QTextCursor end(m_logTextView->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    // While the user finds in the log, the match stays where it is.
    if (!m_findBar->isFindInterfaceShown())
        m_logTextView->verticalScrollBar()->setValue(m_logTextView->verticalScrollBar()->maximum());
}

void QKSyncDebugLogWindowController::copyLogToClipboard()
{
    // The list screen has no Copy button, so the log view is the right source in the remaining
    // case.
    const QPlainTextEdit* source = m_screen == Screen::ErrorLog ? m_errorLogTextView : m_logTextView;
    Pasteboard::general().clearContents();
    Pasteboard::general().setString(source->toPlainText());
}

void QKSyncDebugLogWindowController::clearLogText()
{
    m_logTextView->clear();
    // The matches went with the text, so the bar is closed. A running stream goes on and fills the
    // view again.
    m_findBar->hideFindInterface();
}

void QKSyncDebugLogWindowController::activateSearchField()
{
    // The shortcuts work in the whole window, but the bar belongs to the log view, which is hidden
    // on the other screens.
    if (m_screen == Screen::Log)
        m_findBar->showFindInterface();
}

void QKSyncDebugLogWindowController::showScreen(Screen screen)
{
    m_screen = screen;
    const bool log = screen == Screen::Log;
    const bool list = screen == Screen::ErrorLogList;
    const bool one = screen == Screen::ErrorLog;
    m_logTextView->setVisible(log);
    if (!log)
        m_findBar->hideFindInterface();
    m_clearTextLogButton->setVisible(log);
    m_findButton->setVisible(log);
    m_streamingButton->setVisible(log);
    for (QWidget* segment : m_segmentButtons)
        segment->setVisible(log);
    m_clipboardCopyButton->setVisible(log || one);
    m_errorLogTable->setVisible(list);
    // Depends on m_errorLogFiles, so the names have to be read before the list screen is shown.
    m_deleteAllErrorLogsButton->setVisible(list && !m_errorLogFiles.isEmpty());
    m_errorLogTextView->setVisible(one);
    m_backToErrorLogListButton->setVisible(one);
    // On the list the button leads back to the log; on the log it appears only if there are error
    // logs to show. A single error log has the Back button instead.
    m_viewErrorLogsButton->setVisible(list || (log && QVLogger::sharedLogger().doErrorLogsExist()));
}

void QKSyncDebugLogWindowController::viewErrorLogs(bool on)
{
    // Code calls this too, not only a click, so the check mark is set here to match.
    m_viewErrorLogsButton->setChecked(on);
    if (!on) {
        m_viewErrorLogsButton->setText(tr("Show Error Logs"));
        showScreen(Screen::Log);
        return;
    }
    m_viewErrorLogsButton->setText(tr("Hide Error Logs"));
    // Read afresh each time the list is opened; the table and the Delete All button both follow
    // from it.
    m_errorLogFiles = QVLogger::sharedLogger().errorLogFileNames();
    reloadErrorLogTable();
    showScreen(Screen::ErrorLogList);
}

void QKSyncDebugLogWindowController::reloadErrorLogTable()
{
    // Keeps rows that still fit, whose items and buttons are then replaced. With no files the
    // count becomes 0 and the loop does not run.
    m_errorLogTable->setRowCount(int(m_errorLogFiles.size()));
    for (int row = 0; row < m_errorLogFiles.size(); ++row) {
        const QString fileName = m_errorLogFiles[row];
        m_errorLogTable->setItem(
            row, 0,
            new QTableWidgetItem(QVLogger::sharedLogger().localizedDateDisplayForErrorLogFilename(fileName)));
        auto* view = new QPushButton(tr("View"));
        // The buttons capture the file name and not the row, because deleting a line moves those
        // below it up: after row 0 is removed, the old row 1 is row 0, but its name still fits.
        connect(view, &QPushButton::clicked, this, [this, fileName] { viewErrorLogButtonClicked(fileName); });
        m_errorLogTable->setCellWidget(row, 1, view);
        auto* remove = new QPushButton(tr("Delete"));
        connect(remove, &QPushButton::clicked, this,
                [this, fileName] { deleteErrorLogButtonClicked(fileName); });
        m_errorLogTable->setCellWidget(row, 2, remove);
    }
}

void QKSyncDebugLogWindowController::backToErrorLogList()
{
    // The table still holds the list read by viewErrorLogs(), less the entries deleted since, so
    // nothing is loaded again.
    showScreen(Screen::ErrorLogList);
}

void QKSyncDebugLogWindowController::viewErrorLogButtonClicked(const QString& fileName)
{
    m_errorLogTextView->setPlainText(QVLogger::sharedLogger().fileContentsOfErrorLogFile(fileName));
    showScreen(Screen::ErrorLog);
}

void QKSyncDebugLogWindowController::deleteErrorLogButtonClicked(const QString& fileName)
{
    // The row is looked up at the time of the click; a name no longer in the list is ignored.
    const qsizetype index = m_errorLogFiles.indexOf(fileName);
    if (index < 0)
        return;
    QVLogger::sharedLogger().deleteErrorLogWithFilename(fileName);
    m_errorLogFiles.removeAt(index);
    // Table rows and file names are in the same order, so both lose the same index and stay in
    // step.
    m_errorLogTable->removeRow(int(index));
    if (m_errorLogFiles.isEmpty())
        m_deleteAllErrorLogsButton->hide();
}

void QKSyncDebugLogWindowController::deleteAllErrorLogs()
{
    QVLogger::sharedLogger().deleteAllErrorLogs();
    m_errorLogFiles.clear();
    reloadErrorLogTable();
    // The screen does not change, so showScreen() is not run and the button has to be hidden here.
    m_deleteAllErrorLogsButton->hide();
}

} // namespace rr

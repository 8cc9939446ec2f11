#pragma once

#include "frameworks/CoreRurureru/QVLogger.h"
#include "platform/ui/WindowController.h"

#include <QStringList>
#include <mutex>

class QButtonGroup;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace rr {

class QKTextFinderBar;

// The sync debug log: the stored sync log, or the lines as they are written (streaming, flushed
// into the view once a second), and the error logs that failed syncs left, each of which can be
// viewed, copied and deleted. The log never holds a key, a password, a token or a field value:
// the engine writes none.
class QKSyncDebugLogWindowController : public WindowController, public QVRollingLogDelegate {
    Q_OBJECT
  public:
    static constexpr int kFlushIntervalMs = 1000;
    // Live text kept between two flushes at most; older text is dropped first.
    static constexpr int kMaximumHeldCharacters = 1 << 20;

    explicit QKSyncDebugLogWindowController(QObject* parent = nullptr);
    ~QKSyncDebugLogWindowController() override;

    QPlainTextEdit* logTextView() const { return m_logTextView; }
    QPlainTextEdit* errorLogTextView() const { return m_errorLogTextView; }
    QPushButton* streamingButton() const { return m_streamingButton; }
    QPushButton* viewErrorLogsButton() const { return m_viewErrorLogsButton; }
    QTableWidget* errorLogTableView() const { return m_errorLogTable; }
    bool displayingFileLogContents() const { return m_displayingFileLogContents; }
    int selectedSegment() const;

    // The window opens on the stored log, or streaming for the cloud service.
    void viewWillAppear();
    void viewWillDisappear();

    void streamingLogSegmentedControlChanged(int segment);
    void streamRollingLog(bool on);
    void copyLogToClipboard();
    // Also hides the find bar: nothing is left to find.
    void clearLogText();
    // Shows the find bar over the log (the log screen only).
    void activateSearchField();
    QKTextFinderBar* findBar() const { return m_findBar; }
    void viewErrorLogs(bool on);
    void backToErrorLogList();
    void viewErrorLogButtonClicked(const QString& fileName);
    void deleteErrorLogButtonClicked(const QString& fileName);
    void deleteAllErrorLogs();

    // QVRollingLogDelegate, on the writing thread.
    void appendTextToRollingLog(const QString& text) override;
    // The timer's work: the text collected since the last flush goes to the end of the view.
    void _appendRollingLogToTextView();

  protected:
    QWidget* makeWindow() override;
    void windowWillClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Screen { Log, ErrorLogList, ErrorLog };
    void showScreen(Screen screen);
    void showStoredLog();
    void startStreaming();
    void stopStreaming();
    void reloadErrorLogTable();

    QPlainTextEdit* m_logTextView = nullptr;
    QPlainTextEdit* m_errorLogTextView = nullptr;
    QKTextFinderBar* m_findBar = nullptr;
    QButtonGroup* m_segments = nullptr;
    QPushButton* m_streamingButton = nullptr;
    QPushButton* m_viewErrorLogsButton = nullptr;
    QPushButton* m_findButton = nullptr;
    QPushButton* m_clearTextLogButton = nullptr;
    QPushButton* m_clipboardCopyButton = nullptr;
    QPushButton* m_backToErrorLogListButton = nullptr;
    QPushButton* m_deleteAllErrorLogsButton = nullptr;
    QTableWidget* m_errorLogTable = nullptr;
    QList<QWidget*> m_segmentButtons;
    QTimer* m_flushTimer = nullptr;
    QStringList m_errorLogFiles;
    Screen m_screen = Screen::Log;
    bool m_displayingFileLogContents = false;

    std::mutex m_holderMutex;
    QString m_rollingLogHolder;
};

} // namespace rr

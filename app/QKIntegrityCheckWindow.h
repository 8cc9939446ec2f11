#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace rr {

// The integrity-check sheet: a status line, the issues found, progress, and Done, Help and
// View Log buttons. Its owner (the vault document) wires the buttons.
class QKIntegrityCheckWindow : public QDialog {
    Q_OBJECT
  public:
    explicit QKIntegrityCheckWindow(QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_statusLabel; }
    QPlainTextEdit* issuesTextView() const { return m_issuesTextView; }
    QPushButton* dismissButton() const { return m_dismissButton; }
    QProgressBar* progressIndicator() const { return m_progressIndicator; }
    QPushButton* helpButton() const { return m_helpButton; }
    QPushButton* viewLogButton() const { return m_viewLogButton; }

    // Indeterminate and moving, or stopped at full.
    void setProgressRunning(bool running);

  private:
    QLabel* m_statusLabel;
    QPlainTextEdit* m_issuesTextView;
    QPushButton* m_dismissButton;
    QProgressBar* m_progressIndicator;
    QPushButton* m_helpButton;
    QPushButton* m_viewLogButton;
};

} // namespace rr

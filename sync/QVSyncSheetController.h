#pragma once

#include "platform/ui/WindowController.h"

#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rr {

class QVSyncController;

// The sheet shown on the main window while a sync operation runs: what runs, the coordinator's
// progress text and percentage, and Cancel. It follows the coordinator; Cancel is the one way to
// stop a running operation.
class QVSyncSheetController : public WindowController {
    Q_OBJECT
  public:
    explicit QVSyncSheetController(QObject* parent = nullptr);

    // The coordinator it follows, and what Cancel calls (the document's cancelSync).
    void setSyncController(QVSyncController* controller);
    void setCancelAction(std::function<void()> cancel) { m_cancel = std::move(cancel); }
    // The operation's title ("Sync with Local Sync Folder"), set when an operation starts.
    void setOperationTitle(const QString& title);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QLabel* deltaLabel() const { return m_deltaLabel; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* cancelButton() const { return m_cancelButton; }

  protected:
    QWidget* makeWindow() override;

  private:
    void update();

    QPointer<QVSyncController> m_controller;
    std::function<void()> m_cancel;
    QString m_title;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_deltaLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace rr

/*
 * Declares the page that saves the sync key as a file. Its one lasting result is the text to be
 * written, which survives a cancelled panel or a failed write; the rest is display state that each
 * new run resets. The widget accessors return null until loadView has run.
 */
#pragma once

#include "sync/QKSyncKeySetupPages.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace rr {

// Saves the key file: the two encrypted transfer strings, chosen where in a save panel.
class QKBackupSyncKeySaveFileViewController : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    // Has no extension: the save panel is given the key file's extension separately as its default
    // suffix.
    static inline const QString kDefaultFileName = QStringLiteral("Rurureru");

    explicit QKBackupSyncKeySaveFileViewController(QKSyncKeySetupContextPtr context,
                                                   QObject* parent = nullptr);

    // The file's text, made once and written at every later save.
    const QString& syncKeyURLString() const { return m_syncKeyURLString; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QLabel* progressTextField() const { return m_progressTextField; }
    QWidget* saveCompleteStack() const { return m_saveCompleteStack; }
    QWidget* errorStackView() const { return m_errorStackView; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* doneButton() const { return m_doneButton; }
    QPushButton* retryButton() const { return m_retryButton; }

  public slots:
    void retrySaveFile();
    void done();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

  private:
    void resetInterface();
    void _prepareAndExportSyncKey();
    void exportSyncKey();
    void showError(const QString& message);

    QKSyncKeySetupContextPtr m_context;
    // The two strings joined by a line break. Empty means that no encryption has delivered both
    // yet, and the next run will try one.
    QString m_syncKeyURLString;
    // True from the start of a run until the save panel has returned or the encryption has failed.
    bool m_exporting = false;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressTextField = nullptr;
    QWidget* m_saveCompleteStack = nullptr;
    QWidget* m_errorStackView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_doneButton = nullptr;
    QPushButton* m_retryButton = nullptr;
};

} // namespace rr

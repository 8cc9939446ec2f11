#pragma once

#include "frameworks/RAViroDezad/QVAttachmentImport.h"

#include <QDialog>
#include <QList>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace rr {

using QVAttachmentImportPtr = std::shared_ptr<QVAttachmentImport>;

class QKCompressionProgressDelegate {
  public:
    virtual ~QKCompressionProgressDelegate() = default;
    virtual void finishedCompressingAttachmentImports(const QList<QVAttachmentImportPtr>& imports) = 0;
};

// One too-large file of the compression sheet: its name, a spinner while it is compressed,
// then a mark and, when compression failed, why.
class QKCompressionProgressCellView : public QWidget {
    Q_OBJECT
  public:
    explicit QKCompressionProgressCellView(QWidget* parent = nullptr);
    void setAttachmentImport(const QVAttachmentImportPtr& import);
    const QVAttachmentImportPtr& attachmentImport() const { return m_import; }
    QLabel* textField() const { return m_textField; }
    QLabel* errorMsg() const { return m_errorMsg; }
    QLabel* checkmark() const { return m_checkmark; }
    QWidget* spinner() const { return m_spinner; }

  private:
    QVAttachmentImportPtr m_import;
    QLabel* m_textField = nullptr;
    QLabel* m_errorMsg = nullptr;
    QLabel* m_checkmark = nullptr;
    QWidget* m_spinner = nullptr;
};

// The sheet that shows the compression of files over the size limit, one row each. Cancel
// adds nothing; once every file finished, Done hands the files within the limit and those
// compressed to the delegate, and leaves out the ones that failed.
class QKCompressionProgressViewController : public QDialog {
    Q_OBJECT
  public:
    QKCompressionProgressViewController(QList<QVAttachmentImportPtr> standardAttachmentImports,
                                        QList<QVAttachmentImportPtr> tooLargeAttachmentImports,
                                        QWidget* parent = nullptr);

    // Not owned.
    void setCompressionProgressDelegate(QKCompressionProgressDelegate* delegate) { m_delegate = delegate; }
    const QList<QVAttachmentImportPtr>& standardAttachmentImports() const { return m_standard; }
    const QList<QVAttachmentImportPtr>& tooLargeAttachmentImports() const { return m_tooLarge; }
    bool canceledCompression() const { return m_canceled; }

    // On the main thread, once per too-large file.
    void compressionCompletedForAttachmentImport(const QVAttachmentImportPtr& import);
    void cancelCompression();
    void doneButtonPressed();

    QPushButton* actionButton() const { return m_actionButton; }
    QLabel* totalProgressLabel() const { return m_totalProgressLabel; }
    QLabel* totalErrorsLabel() const { return m_totalErrorsLabel; }
    QProgressBar* totalProgressBar() const { return m_totalProgressBar; }
    QKCompressionProgressCellView* cellAt(int row) const;

  private:
    bool allFinished() const;

    QKCompressionProgressDelegate* m_delegate = nullptr;
    QList<QVAttachmentImportPtr> m_standard;
    QList<QVAttachmentImportPtr> m_tooLarge;
    bool m_canceled = false;
    QTableWidget* m_tableView = nullptr;
    QPushButton* m_actionButton = nullptr;
    QLabel* m_totalProgressLabel = nullptr;
    QLabel* m_totalErrorsLabel = nullptr;
    QProgressBar* m_totalProgressBar = nullptr;
};

} // namespace rr

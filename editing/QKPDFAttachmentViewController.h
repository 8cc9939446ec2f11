#pragma once

#include "editing/QKAttachmentViewController.h"

#include <QBuffer>
#include <QByteArray>
#include <QPointer>

class QPdfDocument;
class QPdfView;

namespace rr {

// Shows a PDF attachment, its pages scaled to the window's width; the title counts the pages.
class QKPDFAttachmentViewController : public QKAttachmentViewController {
    Q_OBJECT
  public:
    explicit QKPDFAttachmentViewController(const DMFileAttachmentPtr& attachment, QObject* parent = nullptr);
    ~QKPDFAttachmentViewController() override;

    QPdfView* pdfView();
    QPdfDocument* document() const { return m_document; }
    int pageCount() const;
    // 1-based.
    int currentPage() const;
    // "1 page", or "page 2 of 5".
    static QString pageText(int currentPage, int pageCount);
    void drainData() override;

  signals:
    void documentShown();

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    void showContents(bool loaded);
    void updateWindowTitles();

    // The window may delete the view before the viewer.
    QPointer<QPdfView> m_pdfView;
    QPdfDocument* m_document = nullptr;
    // The document reads from this copy of the contents for as long as it is open.
    QByteArray m_bytes;
    QBuffer m_buffer;
};

} // namespace rr

#pragma once

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/ui/ViewController.h"

#include <QRectF>
#include <QSizeF>
#include <functional>

namespace rr {

// The content of an attachment window: one viewer per kind of file. The base reads the
// attachment's contents off the main thread, sizes the window to what is shown, and lets go of
// the contents when the window closes.
class QKAttachmentViewController : public ViewController {
    Q_OBJECT
  public:
    QKAttachmentViewController(const DMFileAttachmentPtr& attachment, const QString& nibName,
                               QObject* parent = nullptr);
    ~QKAttachmentViewController() override;

    // Writes an attachment into a folder the user picks, from the window; it reports its own
    // errors. Handed down by the window above, which knows how to ask for the master password.
    using Exporter = std::function<void(const DMFileAttachmentPtr& attachment, QWidget* window)>;

    DMFileAttachmentPtr attachment() const { return m_attachment; }
    void setExporter(Exporter exporter) { m_exporter = std::move(exporter); }
    bool canExport() const { return m_attachment && m_exporter; }
    // Exports the attachment shown; nothing without an exporter.
    void exportToFile();
    // How far right and down of the screen's top-left corner the window opens.
    double windowOriginOffset() const { return m_windowOriginOffset; }
    void setWindowOriginOffset(double offset) { m_windowOriginOffset = offset; }
    // What the window shows besides the viewer (its export bar), added to the content's height.
    void setWindowChromeHeight(double height) { m_windowChromeHeight = height; }

    // The window holds the content at its size, or, when that is taller than the visible screen
    // less 40 points, scaled down to that height (and then to the width less 40), plus padding.
    void setWindowFrameBasedOnContentSize(const QSizeF& size, const QSizeF& padding = QSizeF(0, 0));
    static QRectF windowFrameForContentSize(const QSizeF& size, const QSizeF& padding, const QRectF& visible,
                                            double titleBarHeight, double offset);

    // The attachment's size in binary units ("2 KB"), and its modified date in medium style.
    QString fileSizeDisplayString() const;
    static QString fileSizeDisplayString(qint64 bytes);
    QString modifiedDateDisplayString() const;

    // Forgets what is shown and the attachment's contents read for it (the window closed).
    virtual void drainData();

  protected:
    // Reads the contents unless they are there already; shown runs on the main thread with
    // whether they could be read, unless the viewer was drained or destroyed meanwhile.
    void loadContents(std::function<void(bool loaded)> shown);

  private:
    DMFileAttachmentPtr m_attachment;
    Exporter m_exporter;
    double m_windowOriginOffset = 0;
    double m_windowChromeHeight = 0;
    // The contents were read for this viewer, so they go when it is drained.
    bool m_readContents = false;
    quint64 m_generation = 0;
};

} // namespace rr

#include "editing/QKAttachmentViewController.h"

#include "platform/foundation/Dispatch.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace rr {

namespace {
constexpr double kScreenMargin = 40;
} // namespace

QKAttachmentViewController::QKAttachmentViewController(const DMFileAttachmentPtr& attachment,
                                                       const QString& nibName, QObject* parent)
    : ViewController(nibName, parent), m_attachment(attachment)
{
}

QKAttachmentViewController::~QKAttachmentViewController()
{
    drainData();
}

QRectF QKAttachmentViewController::windowFrameForContentSize(const QSizeF& size, const QSizeF& padding,
                                                             const QRectF& visible, double titleBarHeight,
                                                             double offset)
{
    double width = size.width();
    double height = size.height();
    const double maxHeight = visible.height() - kScreenMargin;
    // A content of no height has no aspect to keep.
    if (height > maxHeight && height > 0) {
        const double aspect = width / height;
        height = maxHeight;
        width = aspect * maxHeight;
        if (width > visible.width() - kScreenMargin) {
            width = visible.width() - kScreenMargin;
            height = width / aspect;
        }
    }
    const double frameWidth = width + padding.width();
    const double frameHeight = height + titleBarHeight + padding.height();
    // Qt counts y downwards: the top-left corner of the visible area, moved by the offset.
    return QRectF(visible.x() + offset, visible.y() + offset, frameWidth, frameHeight);
}

void QKAttachmentViewController::setWindowFrameBasedOnContentSize(const QSizeF& size, const QSizeF& padding)
{
    QWidget* shown = view()->window();
    // Without a main window on a screen the primary screen stands in; an empty area would put
    // the window off every screen.
    QScreen* screen = nullptr;
    if (QWidget* active = qobject_cast<QWidget*>(QGuiApplication::focusObject()))
        screen = active->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 1024);
    // The frame around the window is the window manager's; what is sized here is the window's
    // inside, the viewer and the window's own bar.
    const QRectF frame =
        windowFrameForContentSize(size, padding, visible, m_windowChromeHeight, m_windowOriginOffset);
    shown->resize(frame.size().toSize().expandedTo(QSize(1, 1)));
    shown->move(frame.topLeft().toPoint());
}

void QKAttachmentViewController::exportToFile()
{
    if (canExport())
        m_exporter(m_attachment, view()->window());
}

QString QKAttachmentViewController::fileSizeDisplayString(qint64 bytes)
{
    // Binary units as the other platforms write them: "2 KB" for 2,048 bytes.
    QString text = QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
    text.replace(QStringLiteral("kB"), QStringLiteral("KB"));
    return text;
}

QString QKAttachmentViewController::fileSizeDisplayString() const
{
    return fileSizeDisplayString(m_attachment ? m_attachment->size() : 0);
}

QString QKAttachmentViewController::modifiedDateDisplayString() const
{
    if (!m_attachment || !m_attachment->modifiedDate().isValid())
        return QString();
    const QDateTime date = m_attachment->modifiedDate().toLocalTime();
    const QLocale locale;
    return locale.toString(date.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(date.time(), QLocale::ShortFormat);
}

void QKAttachmentViewController::loadContents(std::function<void(bool loaded)> shown)
{
    if (!m_attachment)
        return;
    QPointer<QKAttachmentViewController> self(this);
    const quint64 generation = m_generation;
    const auto show = [self, generation, shown](bool loaded) {
        Dispatch::main([self, generation, shown, loaded] {
            if (self && self->m_generation == generation)
                shown(loaded);
        });
    };
    // Contents already there are shown later all the same: the view is in its window by then.
    if (m_attachment->hasLoadedBinaryData()) {
        show(true);
        return;
    }
    m_readContents = true;
    m_attachment->loadBinaryDataWithCompletion(show);
}

void QKAttachmentViewController::drainData()
{
    // A read still on its way finds the viewer drained and shows nothing.
    ++m_generation;
    if (m_attachment && m_readContents)
        m_attachment->releaseBinaryData();
    m_readContents = false;
}

} // namespace rr

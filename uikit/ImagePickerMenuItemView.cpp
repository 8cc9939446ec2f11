/*
 * Shows a row of image slots, tracks one selected index and sends the menu item's action for it.
 * Setting the URLs only marks the thumbnails stale; viewWillDraw then queues one job per used slot
 * on the shared pool, and each result returns to the GUI thread through thumbnailReady. A
 * generation number ties results to the load that asked for them. Mouse and keys both go through
 * setSelectedIndex, and every pick ends in sendAction.
 */
#include "uikit/ImagePickerMenuItemView.h"

#include "uikit/ImageThumbnailExtensions.h"
#include "uikit/QKColor.h"
#include "uikit/QKSpinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QThreadPool>

namespace rr {

namespace {
constexpr int kSlotSide = 40;
constexpr int kSlotOutset = 4;

// A function-local static, so the handler is made on first use and shared by all pickers.
std::function<void()>& beepHandler()
{
    static std::function<void()> handler = [] { QApplication::beep(); };
    return handler;
}
} // namespace

ImagePickerMenuItemView::ImagePickerMenuItemView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    // Each highlight reaches 4 pixels beyond its slot, so a gap of 2 * 4 + 4 = 12 leaves 4 pixels
    // between the highlight areas of neighbours.
    layout->setSpacing(2 * kSlotOutset + 4);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        auto* imageView = new QLabel(this);
        imageView->setFixedSize(kSlotSide, kSlotSide);
        imageView->setAlignment(Qt::AlignCenter);
        // Mouse events over a label go to the picker itself, which works out the slot from the
        // position.
        imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* spinner = new QKSpinner(imageView);
        // Centres the 16 pixel spinner: (40 - 16) / 2 = 12 pixels from the left and top.
        spinner->setGeometry((kSlotSide - 16) / 2, (kSlotSide - 16) / 2, 16, 16);
        spinner->hide();
        layout->addWidget(imageView);
        m_imageViews.append(imageView);
        m_spinners.append(spinner);
    }
    // Without tracking, moves would arrive only while a button is held, and hovering would select
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ImagePickerMenuItemView::setBeepHandler(std::function<void()> handler)
{
    // An empty handler restores the application beep, so sendAction can call the handler
    // unchecked.
    beepHandler() = handler ? std::move(handler) : [] { QApplication::beep(); };
}

QThreadPool& ImagePickerMenuItemView::thumbnailQueue()
{
    static QThreadPool queue;
    return queue;
}

// Thumbnails paint with the GUI's image machinery, so none may outlive the picker (and with it
// the application) that asked for it.
ImagePickerMenuItemView::~ImagePickerMenuItemView()
{
    // The pool is shared, so this blocks until the jobs of other pickers are done too.
    thumbnailQueue().waitForDone();
}

void ImagePickerMenuItemView::setImageUrls(const QStringList& urls)
{
    m_imageUrls = urls;
    m_thumbnailsNeedUpdate = true;
    emit imageUrlsChanged();
    update();
    // A hidden view loads in showEvent instead. The call is queued, so several changes in a row
    // lead to one load: the first call clears the flag and the rest return early.
    if (isVisible())
        QMetaObject::invokeMethod(this, &ImagePickerMenuItemView::viewWillDraw, Qt::QueuedConnection);
}

void ImagePickerMenuItemView::setSelectedIndex(int index)
{
    // Stored without a range check, and signalled even if unchanged; readers of the index check
    // the range themselves.
    m_selectedIndex = index;
    emit selectedIndexChanged();
    update();
}

QString ImagePickerMenuItemView::selectedImageUrl() const
{
    // The index may point at a slot without an image, or be left over from a longer list; both
    // give a null string.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_imageUrls.size())
        return {};
    return m_imageUrls.at(m_selectedIndex);
}

void ImagePickerMenuItemView::viewWillDraw()
{
    if (!m_thumbnailsNeedUpdate)
        return;
    m_thumbnailsNeedUpdate = false;
    // Results of an earlier load that arrive late belong to other images: they are dropped.
    const quint64 generation = ++m_generation;
    for (QLabel* imageView : std::as_const(m_imageViews))
        imageView->clear();

    const bool windowActive = window() && window()->isActiveWindow();
    const int count = std::min<int>(kSlotCount, m_imageUrls.size());
    for (int slot = 0; slot < count; ++slot) {
        const QString name = m_imageUrls.at(slot);
        // Read here because widgets may be used only on the GUI thread; the job gets plain copies.
        const int width = m_imageViews.at(slot)->width();
        QPointer<ImagePickerMenuItemView> self(this);
        thumbnailQueue().start([self, slot, generation, name, width] {
            const QImage thumbnail = iteThumbnailImageWithContentsOfURL(name, width);
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) // the program is ending
                return;
            // Posted to the application object, as the view may be gone by then. The guarded
            // pointer is tested only on the GUI thread, where the view is also destroyed, so it
            // cannot vanish between test and call.
            QMetaObject::invokeMethod(
                app,
                [self, slot, generation, thumbnail] {
                    if (self)
                        self->thumbnailReady(slot, generation, thumbnail);
                },
                Qt::QueuedConnection);
        });
        QKSpinner* spinner = m_spinners.at(slot);
        spinner->show();
        if (windowActive)
            spinner->startAnimation();
    }
    // In an inactive window the spinners are shown but stand still until it is activated.
    if (!windowActive && count > 0)
        startSpinnersWhenWindowActive();
}

void ImagePickerMenuItemView::thumbnailReady(int slot, quint64 generation, const QImage& thumbnail)
{
    // Returning before the spinner is touched matters: it may now be waiting for the newer load.
    if (generation != m_generation)
        return;
    QKSpinner* spinner = m_spinners.at(slot);
    spinner->stopAnimation();
    spinner->hide();
    QLabel* imageView = m_imageViews.at(slot);
    // A null thumbnail, from a name without an image, leaves the slot blank but still ends its
    // spinner.
    imageView->setPixmap(QPixmap::fromImage(thumbnail));
    imageView->setAccessibleName(thumbnail.text(QStringLiteral("Description")));
}

void ImagePickerMenuItemView::startSpinnersWhenWindowActive()
{
    // One filter is enough, since on activation it starts all spinners still showing.
    if (m_observedWindow)
        return;
    m_observedWindow = window();
    if (m_observedWindow)
        m_observedWindow->installEventFilter(this);
}

bool ImagePickerMenuItemView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_observedWindow && event->type() == QEvent::WindowActivate) {
        for (QKSpinner* spinner : std::as_const(m_spinners)) {
            // Slots whose image has arrived have hidden their spinner and are passed over.
            if (!spinner->isHidden())
                spinner->startAnimation();
        }
        // The filter serves one activation; clearing the pointer lets a later load install it
        // again.
        m_observedWindow->removeEventFilter(this);
        m_observedWindow = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

void ImagePickerMenuItemView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewWillDraw();
}

void ImagePickerMenuItemView::hideEvent(QHideEvent* event)
{
    // Loads already running are not cancelled and still fill their slots while the view is hidden.
    for (QKSpinner* spinner : std::as_const(m_spinners)) {
        spinner->stopAnimation();
        spinner->hide();
    }
    QWidget::hideEvent(event);
}

QRect ImagePickerMenuItemView::slotRect(int slot) const
{
    return m_imageViews.at(slot)->geometry();
}

// Gives -1 for the margins and the gaps between slots, so moving the mouse there clears the
// selection.
int ImagePickerMenuItemView::slotAt(const QPoint& position) const
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slotRect(slot).contains(position))
            return slot;
    }
    return -1;
}

void ImagePickerMenuItemView::paintEvent(QPaintEvent*)
{
    if (m_selectedIndex < 0 || m_selectedIndex >= kSlotCount)
        return;
    QPainter painter(this);
    // The labels are child widgets and paint after this, so the highlight lies behind the image
    // and shows around it.
    const QRect highlight =
        slotRect(m_selectedIndex).adjusted(-kSlotOutset, -kSlotOutset, kSlotOutset, kSlotOutset);
    painter.fillRect(highlight, QKColor::named(QStringLiteral("selectedMenuItemColor")).resolve(this));
}

void ImagePickerMenuItemView::mouseMoveEvent(QMouseEvent* event)
{
    const int slot = slotAt(event->position().toPoint());
    // Skips the signal and repaint for moves within the same slot.
    if (slot != m_selectedIndex)
        setSelectedIndex(slot);
    QWidget::mouseMoveEvent(event);
}

void ImagePickerMenuItemView::leaveEvent(QEvent* event)
{
    setSelectedIndex(-1);
    QWidget::leaveEvent(event);
}

void ImagePickerMenuItemView::mouseReleaseEvent(QMouseEvent*)
{
    // The release position is not looked at: the slot selected by the last move or key is picked.
    sendAction();
}

void ImagePickerMenuItemView::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    setSelectedIndex(-1);
}

void ImagePickerMenuItemView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        moveRight();
        break;
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Home:
        moveToBeginningOfLine();
        break;
    case Qt::Key_End:
        moveToEndOfLine();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        insertNewline();
        break;
    case Qt::Key_Space:
        insertText(event->text());
        break;
    default:
        // Everything else goes on to the menu, which moves between its items; no beep here.
        event->ignore();
        return;
    }
    event->accept();
}

void ImagePickerMenuItemView::moveRight()
{
    // With three images last is 2, so the selection stops there. An empty list gives -1, which is
    // raised to 0 below.
    const int last = int(std::min<qsizetype>(kSlotCount, m_imageUrls.size())) - 1;
    setSelectedIndex(m_selectedIndex < 0 ? 0 : std::min(m_selectedIndex + 1, std::max(last, 0)));
}

void ImagePickerMenuItemView::moveLeft()
{
    setSelectedIndex(m_selectedIndex < 0 ? 0 : std::max(m_selectedIndex - 1, 0));
}

void ImagePickerMenuItemView::moveToBeginningOfLine()
{
    setSelectedIndex(0);
}

void ImagePickerMenuItemView::moveToEndOfLine()
{
    // Twelve images give 9, the last slot; an empty list gives -1, which is no selection.
    setSelectedIndex(int(std::min<qsizetype>(kSlotCount, m_imageUrls.size())) - 1);
}

void ImagePickerMenuItemView::insertNewline()
{
    sendAction();
}

void ImagePickerMenuItemView::insertText(const QString& text)
{
    if (text == QLatin1String(" "))
        sendAction();
}

void ImagePickerMenuItemView::sendAction()
{
    // An empty slot is no pick either: the item's action would get no image.
    if (selectedImageUrl().isNull()) {
        beepHandler()();
        return;
    }
    // The triggered action may delete this view, so it is touched again only if the pointer still
    // holds.
    QPointer<ImagePickerMenuItemView> self(this);
    if (m_menuItem)
        m_menuItem->trigger();
    // Close the whole menu chain, as choosing an ordinary item does.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        // Closing the top menu makes the one beneath it active, so the loop walks up the chain; a
        // popup of another kind ends it.
        if (!qobject_cast<QMenu*>(popup))
            break;
        popup->close();
    }
    if (self)
        update();
}

} // namespace rr

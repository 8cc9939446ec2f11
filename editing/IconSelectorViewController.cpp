/*
 * Shows the manifest's icons as a grid in a popover and reports the picked file name to a
 * delegate. showPicker() asks the controller for its view, which loads the name list and then
 * builds the grid with its model and cell painter. A click and the choosing keys both end in the
 * chosen signal and so in choose(), which tells the delegate and then closes the popover. The
 * names live in one optional list shared by the whole process; it has to be loaded before the grid
 * is sized, and the model reads it afresh on each call.
 */
#include "editing/IconSelectorViewController.h"

#include "editing/IconSelectorDelegate.h"
#include "frameworks/CoreRurureru/IconManifest.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKPopover.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace rr {

namespace {

// The one list behind every picker. Unset means not read yet or not readable, which differs from a
// manifest that was read and is empty.
std::optional<QStringList>& sharedIconList()
{
    static std::optional<QStringList> list;
    return list;
}

// "icon_id_passport.png" → "id passport", for tool tips and screen readers.
QString titleForIcon(const QString& fileName)
{
    QString title = QKImageLibrary::nameForFileName(fileName);
    // The prefix goes before the underscores are replaced; afterwards it would read "icon " and no
    // longer match.
    if (title.startsWith(QLatin1String("icon_")))
        title.remove(0, 5);
    return title.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Presents the shared names to the grid without copying them; only the icons are kept here. It
// emits no reset when the list is loaded or forgotten.
class IconListModel : public QAbstractListModel {
  public:
    explicit IconListModel(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        const std::optional<QStringList>& list = IconSelectorViewController::iconList();
        // A valid parent is a cell, and cells of a flat list have no children.
        return parent.isValid() || !list ? 0 : int(list->size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const std::optional<QStringList>& list = IconSelectorViewController::iconList();
        // An index may have been made for an earlier, longer list, so its row is checked against
        // the current one.
        if (!list || !index.isValid() || index.row() >= list->size())
            return {};
        const QString& name = list->at(index.row());
        switch (role) {
        case Qt::UserRole:
            return name;
        case Qt::DecorationRole: {
            // A name without an image shows an empty cell and can still be chosen.
            auto cached = m_icons.constFind(name);
            // A null icon is cached too, so a name without an image is looked up once and not at
            // each repaint.
            if (cached == m_icons.constEnd())
                cached = m_icons.insert(name, QKImageLibrary::shared().icon(name));
            return *cached;
        }
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return titleForIcon(name);
        default:
            return {};
        }
    }

  private:
    // Mutable because data() is const yet fills it on demand; it lives as long as the model.
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace

// --- grid ---

IconSelectorView::IconSelectorView(QWidget* parent)
    : QKGridListView(QSize(IconSelectorItem::kCellSize, IconSelectorItem::kCellSize), parent)
{
    setIconSize(QSize(IconSelectorItem::kImageSize, IconSelectorItem::kImageSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Moves with no button held now reach the view, so that the hover state paint() relies on can
    // follow the mouse.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setViewportMargins(IconSelectorViewController::kInset, IconSelectorViewController::kInset,
                       IconSelectorViewController::kInset, IconSelectorViewController::kInset);
    // These signals bracket a drag of the slider only; scrolling with the wheel leaves the
    // highlight on.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this,
            [this] { setSuppressHighlightUpdates(true); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { setSuppressHighlightUpdates(false); });
    // Signal to signal: a click takes the same path as the keys handled in keyPressEvent().
    connect(this, &QListView::clicked, this, &IconSelectorView::chosen);
}

void IconSelectorView::setSuppressHighlightUpdates(bool suppress)
{
    m_suppressHighlightUpdates = suppress;
    // At the end of a scroll the cell now under the mouse is highlighted again.
    if (!suppress)
        viewport()->update();
}

void IconSelectorView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Without a current cell these keys go on to the base class like any other.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        emit chosen(currentIndex());
        return;
    }
    QKGridListView::keyPressEvent(event);
}

// --- cell ---

IconSelectorItem::IconSelectorItem(IconSelectorView* view) : QStyledItemDelegate(view), m_view(view) {}

void IconSelectorItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // Lighter than a selected row, so that an icon of the highlight's own hue still shows; the
    // keyboard's cell lighter still.
    const bool highlighted = (option.state & QStyle::State_MouseOver) && !m_view->suppressHighlightUpdates();
    // The mouse wins where both apply: a cell that is hovered and also has the focus gets the
    // stronger fill, and only one fill is drawn.
    if (highlighted || (option.state & QStyle::State_HasFocus && m_view->hasFocus())) {
        // Naming the Active group keeps the colour the same when the window is not the active one.
        QColor fill = option.palette.color(QPalette::Active, QPalette::Highlight);
        fill.setAlphaF(highlighted ? 0.45f : 0.25f);
        painter->fillRect(option.rect, fill);
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The fill is already painted here, so a cell without an image still shows the highlight.
    if (icon.isNull())
        return;
    const QSize size(kImageSize, kImageSize);
    // QRect::center() rounds down, hence the - 1. For a cell spanning 0 to 63 the centre is 31,
    // and 31 - 19 = 12 leaves 12 points on both sides of the 40-point icon.
    const QRect target(option.rect.center() - QPoint(size.width() / 2 - 1, size.height() / 2 - 1), size);
    icon.paint(painter, target, Qt::AlignCenter, QIcon::Normal);
}

QSize IconSelectorItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {kCellSize, kCellSize};
}

// --- controller ---

IconSelectorViewController::IconSelectorViewController(QObject* parent)
    : ViewController(QStringLiteral("IconSelector"), parent)
{
}

IconSelectorViewController::~IconSelectorViewController() = default;

const std::optional<QStringList>& IconSelectorViewController::iconList()
{
    return sharedIconList();
}

void IconSelectorViewController::loadIconList()
{
    std::optional<QStringList>& list = sharedIconList();
    // Tests the optional and not its size, so an empty manifest counts as loaded while a failed
    // read is tried again.
    if (list)
        return;
    list = IconManifestReaderHook::active() ? IconManifestReaderHook::active()->read() : loadIconManifest();
}

void IconSelectorViewController::forgetIconList()
{
    // Affects every picker, open ones included: their models report no rows until the list is
    // loaded again.
    sharedIconList().reset();
}

IconSelectorView* IconSelectorViewController::collectionView()
{
    // Called for its side effect: m_collectionView is null until loadView() has run.
    view();
    return m_collectionView;
}

QWidget* IconSelectorViewController::loadView()
{
    // Must precede the model and the resize below, as both take their count from the list.
    loadIconList();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("IconSelector"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_collectionView = new IconSelectorView(view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    // The view does not take ownership of a delegate or a model, so both get the grid as parent
    // and go with it.
    m_collectionView->setItemDelegate(new IconSelectorItem(m_collectionView));
    m_collectionView->setModel(new IconListModel(m_collectionView));
    layout->addWidget(m_collectionView);
    connect(m_collectionView, &IconSelectorView::chosen, this, &IconSelectorViewController::choose);
    view->resize(preferredContentSize());
    return view;
}

QSize IconSelectorViewController::preferredContentSize() const
{
    const int count = iconList() ? int(iconList()->size()) : 0;
    // Rounds up: 17 names give (17 + 7) / 8 = 3 rows. With no names the result is 0, raised to 1
    // so that the popover keeps some height.
    const int rows = std::max(1, (count + kColumns - 1) / kColumns);
    const int shownRows = std::min(rows, kVisibleRows);
    // The list lays out one point short of its width, and reserves room for a scroll bar it
    // may show.
    int width = kColumns * IconSelectorItem::kCellSize + 2 * kInset + 1;
    // Up to 40 names the width stays 8 * 64 + 20 + 1 = 533. Above that the scroll bar is added,
    // but only once the grid exists, because its style gives the extent.
    if (rows > kVisibleRows && m_collectionView)
        width +=
            m_collectionView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_collectionView);
    return {width, shownRows * IconSelectorItem::kCellSize + 2 * kInset};
}

IconSelectorViewController* IconSelectorViewController::showPicker(QWidget* anchor,
                                                                   IconSelectorDelegate* delegate)
{
    auto* picker = new IconSelectorViewController;
    picker->setIconSelectorDelegate(delegate);
    auto* popover = new QKPopover(anchor ? anchor->window() : nullptr);
    popover->setObjectName(QStringLiteral("IconSelectorPopover"));
    // Builds the grid before the size is taken, since the size depends on the loaded names and on
    // the grid's scroll bar.
    picker->view();
    // All rows fit: no scroll bar, whose room would cost a column.
    const QSize size = picker->preferredContentSize();
    if (picker->collectionView()->model()->rowCount() <= kColumns * kVisibleRows)
        picker->collectionView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popover->setContentSize(size);
    popover->setContentViewController(picker);
    // Lets choose() close the popover.
    picker->setPopover(popover);
    popover->showRelativeToWidget(anchor);
    // The keyboard starts at the first cell; arrows move, Return chooses.
    IconSelectorView* grid = picker->collectionView();
    // NoUpdate moves the current cell without selecting it.
    if (grid->model()->rowCount() > 0)
        grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    // paint() marks the keyboard's cell only while the grid itself has the focus.
    grid->setFocus(Qt::PopupFocusReason);
    return picker;
}

void IconSelectorViewController::chooseRow(int row)
{
    // A row out of range gives an invalid index: the delegate hears nothing, but the popover still
    // closes.
    choose(collectionView()->model()->index(row, 0));
}

void IconSelectorViewController::choose(const QModelIndex& index)
{
    const std::optional<QStringList>& list = iconList();
    // The name is handed over before the popover closes. m_popover is a QPointer, so it reads as
    // null below if the popover was destroyed in the meantime.
    if (index.isValid() && list && index.row() < list->size() && m_delegate)
        m_delegate->selectedImageWithImageName(list->at(index.row()));
    if (m_collectionView)
        m_collectionView->clearSelection();
    if (m_popover)
        m_popover->close();
}

} // namespace rr

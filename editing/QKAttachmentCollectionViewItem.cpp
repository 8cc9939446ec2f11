/*
 * Paints each grid item back to front: selection background, border, shadow, picture, name.
 * Positions come from fixed constants relative to the item's rectangle, so a picture's size does
 * not move the name. paint() and updateEditorGeometry() share nameRect(), which keeps the rename
 * field over the painted name. No state is held here: image, name and thumbnail state come from
 * the model, the border from the grid.
 */
#include "editing/QKAttachmentCollectionViewItem.h"

#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentNameTextField.h"
#include "editing/QKAttachmentsModel.h"
#include "uikit/QKColorRegistry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace rr {

namespace {
constexpr int kImageTop = 12;
constexpr int kNameGap = 8;
constexpr int kCornerRadius = 8;
constexpr int kBorderWidth = 2;
} // namespace

QKAttachmentCollectionViewItem::QKAttachmentCollectionViewItem(QObject* parent) : QStyledItemDelegate(parent)
{
}

QSize QKAttachmentCollectionViewItem::scaledImageSize(const QSize& imageSize, const QSize& box)
{
    // A decoded image of no size would make the ratio infinite.
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return box;
    // The smaller ratio makes the whole picture fit. 360 x 200 gives min(0.5, 0.75) = 0.5, so 180
    // x 100; 90 x 50 gives min(2, 3) = 2 and the same 180 x 100.
    const float ratio = std::min(float(box.width()) / float(imageSize.width()),
                                 float(box.height()) / float(imageSize.height()));
    return QSize(int(std::floor(float(imageSize.width()) * ratio)),
                 int(std::floor(float(imageSize.height()) * ratio)));
}

QRect QKAttachmentCollectionViewItem::nameRect(const QRect& itemRect)
{
    const QRect cell = itemRect.adjusted(2, 2, -2, -2);
    // For a 203-point item at (0, 0) the top is 12 + 150 + 8 = 170, and the name gets 187 x 31
    // points from (8, 170). QRect::bottom() is the last row inside, here 200, hence the + 1 in the
    // height.
    const int top = itemRect.top() + kImageTop + kImageBox.height() + kNameGap;
    return QRect(cell.left() + 6, top, cell.width() - 12, cell.bottom() + 1 - top);
}

QWidget* QKAttachmentCollectionViewItem::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                      const QModelIndex&) const
{
    auto* field = new QKAttachmentNameTextField(parent);
    field->setAlignment(Qt::AlignHCenter);
    return field;
}

void QKAttachmentCollectionViewItem::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QKAttachmentNameTextField*>(editor)->setName(index.data(Qt::EditRole).toString());
}

void QKAttachmentCollectionViewItem::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                          const QModelIndex&) const
{
    const QRect name = nameRect(option.rect);
    // Only the position and width follow the painted name; the height is the field's own.
    editor->setGeometry(name.left(), name.top() - 3, name.width(), editor->sizeHint().height());
}

QSize QKAttachmentCollectionViewItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(kItemSide, kItemSide);
}

void QKAttachmentCollectionViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the border: a pen 2 points wide, centred on the cell's edge,
    // reaches 1 point beyond it and stays inside the item.
    const QRect cell = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QKColorRegistry::shared().color(QStringLiteral("rurureruThumbnailBackgroundColor"),
                                                          option.palette));
        painter->drawRoundedRect(cell, kCornerRadius, kCornerRadius);
    }
    const auto* grid = qobject_cast<const QKAttachmentCollectionView*>(option.widget);
    if (grid && grid->isBorderedIndex(index.row())) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), kBorderWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(cell, kCornerRadius, kCornerRadius);
    }

    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    const QSize drawn = scaledImageSize(image.size());
    const QRect box(option.rect.left() + (option.rect.width() - kImageBox.width()) / 2,
                    option.rect.top() + kImageTop, kImageBox.width(), kImageBox.height());
    // Centred across the box but standing on its bottom edge, which keeps the gap to the name at 8
    // points for wide and tall pictures alike. In an item at top 0, a picture 100 high starts at
    // 162 - 100 = 62.
    const QRect target(box.left() + (box.width() - drawn.width()) / 2, box.bottom() + 1 - drawn.height(),
                       drawn.width(), drawn.height());
    const bool thumbnail =
        index.data(QKAttachmentsModel::ThumbnailStateRole).toInt() == QKAttachmentsModel::ThumbnailShown;
    // Placeholder icons have their own shape: only a picture casts the shadow.
    if (thumbnail) {
        // The shadow: the control text colour at 0.6, 3 points below.
        QColor shadow = option.palette.color(QPalette::WindowText);
        shadow.setAlphaF(0.6f);
        // Must come before the picture, which then covers all but the lowest 3 rows of an opaque
        // thumbnail's shadow.
        painter->fillRect(target.translated(0, 3).adjusted(1, 0, -1, 0), shadow);
    }
    if (!image.isNull())
        painter->drawImage(target, image);

    const QRect name = nameRect(option.rect);
    // The selection background is light in both appearances: the name keeps the text colour.
    painter->setPen(option.palette.color(QPalette::Text));
    const QString text =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, name.width());
    painter->drawText(name, Qt::AlignHCenter | Qt::AlignTop, text);
    painter->restore();
}

} // namespace rr

#include "editing/QKAttachmentTableCellView.h"

#include <QImage>
#include <QPixmap>

namespace rr {

QKAttachmentTableCellView::QKAttachmentTableCellView(QObject* parent) : QStyledItemDelegate(parent) {}

void QKAttachmentTableCellView::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (image.isNull())
        return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(kThumbnailSide, kThumbnailSide);
    option->icon = QIcon(QPixmap::fromImage(
        image.scaled(option->decorationSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace rr

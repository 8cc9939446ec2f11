/*
 * Supplies the list's name cells with a rename field and a thumbnail of bounded size. Painting is
 * left to the base class, which draws from the style option adjusted here.
 */
#include "editing/QKAttachmentTableCellView.h"

#include "editing/QKAttachmentNameTextField.h"

#include <QImage>
#include <QPixmap>

namespace rr {

QKAttachmentTableCellView::QKAttachmentTableCellView(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* QKAttachmentTableCellView::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                 const QModelIndex&) const
{
    return new QKAttachmentNameTextField(parent);
}

void QKAttachmentTableCellView::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QKAttachmentNameTextField*>(editor)->setName(index.data(Qt::EditRole).toString());
}

void QKAttachmentTableCellView::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Has to run first: the base class sets the icon and its size from the image itself, and both
    // are replaced below. A 400 x 200 image becomes 32 x 16 in a 32 x 32 slot.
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

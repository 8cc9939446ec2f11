#pragma once

#include <QSize>
#include <QStyledItemDelegate>

namespace rr {

// Draws one item of the attachment grid: the thumbnail fitted into a 180 x 150 box keeping its
// aspect (smaller images grow), with a drop shadow, the name below it, the selection behind
// it and, while its context menu is open, a border around an item that is not selected. The
// name is edited in place where it is drawn.
class QKAttachmentCollectionViewItem : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kItemSide = 203;
    static constexpr QSize kImageBox{180, 150};

    explicit QKAttachmentCollectionViewItem(QObject* parent = nullptr);

    // The size a thumbnail is drawn at; the box itself for an image without a size.
    static QSize scaledImageSize(const QSize& imageSize, const QSize& box = kImageBox);
    // Where an item's name is drawn and edited, for the item's rectangle.
    static QRect nameRect(const QRect& itemRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

} // namespace rr

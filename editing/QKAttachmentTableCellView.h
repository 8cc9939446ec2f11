#pragma once

#include <QStyledItemDelegate>

namespace rr {

// The name cell of the attachment list: the thumbnail, not rescaled beyond the row, then the
// name, edited in place.
class QKAttachmentTableCellView : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kThumbnailSide = 32;

    explicit QKAttachmentTableCellView(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace rr

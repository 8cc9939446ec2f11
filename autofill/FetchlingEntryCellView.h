#pragma once

#include <QStyledItemDelegate>

namespace rr {

// Paints the picker's rows: a header with its subtitle, or an entry with its star, its login
// value and its current two-step code counting down (red in the last seconds of its period).
class FetchlingEntryCellView : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Code {
        QString text; // the code as shown, "Invalid Key", or empty without a key
        bool validTOTPCode = false;
        int secondsLeft = 0;
        bool nearingCompletion = false;
    };
    static Code codeForKey(const QString& key);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintEntry(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace rr

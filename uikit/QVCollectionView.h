#pragma once

#include "uikit/QKCollectionItem.h"
#include "uikit/QKColor.h"

#include <QDataStream>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QPropertyAnimation;

namespace rr {

// A single column of full-width items, one copy of the item prototype per content object, in
// content order, top to bottom. Usually the widget of a QScrollArea.
class QVCollectionView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QVariantList content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(
        QKCollectionItem* itemPrototype READ itemPrototype WRITE setItemPrototype NOTIFY itemPrototypeChanged)
  public:
    explicit QVCollectionView(QWidget* parent = nullptr);
    ~QVCollectionView() override;

    // Stored and archived only; the column has one item per row.
    int columns() const { return m_columns; }
    void setColumns(int columns) { m_columns = columns; }
    int rows() const { return m_rows; }
    void setRows(int rows) { m_rows = rows; }

    // Takes ownership.
    QKCollectionItem* itemPrototype() const { return m_itemPrototype; }
    void setItemPrototype(QKCollectionItem* prototype);

    QVariantList content() const { return m_content; }
    // A different list rebuilds the items; every call stacks them again.
    void setContent(const QVariantList& content);
    const QList<QKCollectionItem*>& items() const { return m_items; }

    // Painted behind the items in turn; none by default.
    QList<QKColor> backgroundColors() const { return m_backgroundColors; }
    void setBackgroundColors(const QList<QKColor>& colors);

    // The caller owns the item; null without a prototype.
    QKCollectionItem* newItemForRepresentedObject(const QVariant& object) const;
    void setupSubviews();
    void arrangeSubviews();

    // Keyed archive: "columns", "rows", "itemPrototype", "content" and "items".
    QVariantMap archive() const;
    // False, leaving the view as it was, when an item or the prototype cannot be made again.
    bool unarchive(const QVariantMap& archive);

  signals:
    void contentChanged();
    void itemPrototypeChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void setItems(QList<QKCollectionItem*> items);
    int enclosingScrollHeight() const;

    int m_columns = 0;
    int m_rows = 0;
    QPointer<QKCollectionItem> m_itemPrototype;
    QVariantList m_content;
    QList<QKCollectionItem*> m_items;
    QList<QKColor> m_backgroundColors;
    QPropertyAnimation* m_heightAnimation = nullptr;
};

QDataStream& operator<<(QDataStream& stream, const QVCollectionView& view);
QDataStream& operator>>(QDataStream& stream, QVCollectionView& view);

} // namespace rr

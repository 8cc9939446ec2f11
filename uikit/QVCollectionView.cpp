/*
 * Stacks one widget per content value in a single column, whatever m_columns holds, and animates
 * its own size to fit them. setContent() has a copy of the prototype made for each value,
 * setItems() replaces the old items and views, and arrangeSubviews() then places the new ones.
 * archive() and unarchive() carry the state through a variant map, which the stream operators
 * write and read.
 */
#include "uikit/QVCollectionView.h"

#include "uikit/QKCollectionItem.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>

namespace rr {

namespace {
// Keys of the archived map. If one changes, maps written before no longer yield that value.
const QString kColumns = QStringLiteral("columns");
const QString kRows = QStringLiteral("rows");
const QString kItemPrototype = QStringLiteral("itemPrototype");
const QString kContent = QStringLiteral("content");
const QString kItems = QStringLiteral("items");
} // namespace

QVCollectionView::QVCollectionView(QWidget* parent) : QWidget(parent)
{
    m_heightAnimation = new QPropertyAnimation(this, "size", this);
    m_heightAnimation->setDuration(150);
}

QVCollectionView::~QVCollectionView()
{
    // setItems() takes the items' parent away, so no QObject parent deletes them.
    qDeleteAll(m_items);
}

void QVCollectionView::setItemPrototype(QKCollectionItem* prototype)
{
    // Without this return, setting the same prototype again would delete the object that is to be
    // kept. The view owns the prototype from here on.
    if (prototype == m_itemPrototype)
        return;
    delete m_itemPrototype;
    m_itemPrototype = prototype;
    if (prototype)
        prototype->setParent(this);
    emit itemPrototypeChanged();
}

void QVCollectionView::setBackgroundColors(const QList<QKColor>& colors)
{
    m_backgroundColors = colors;
    update();
}

// The caller owns the new item. The result is null without a prototype or when copy() gives none.
QKCollectionItem* QVCollectionView::newItemForRepresentedObject(const QVariant& object) const
{
    if (!m_itemPrototype)
        return nullptr;
    QKCollectionItem* item = m_itemPrototype->copy();
    if (item)
        item->setRepresentedObject(object);
    return item;
}

void QVCollectionView::setContent(const QVariantList& content)
{
    // Equal content keeps its items but is still arranged, so a repeated call picks up a new width
    // or new size hints. contentChanged() fires before the arrangement, when the new items do not
    // have their places yet.
    if (content != m_content) {
        m_content = content;
        setupSubviews();
        emit contentChanged();
    }
    arrangeSubviews();
}

void QVCollectionView::setupSubviews()
{
    QList<QKCollectionItem*> made;
    for (const QVariant& object : std::as_const(m_content)) {
        // A value that yields no item is skipped, so m_items can be shorter than m_content and
        // their indexes need not match.
        if (QKCollectionItem* item = newItemForRepresentedObject(object))
            made.append(item);
    }
    setItems(std::move(made));
}

void QVCollectionView::setItems(QList<QKCollectionItem*> items)
{
    // The items go before the children are listed, so the list holds only widgets that still
    // exist.
    qDeleteAll(m_items);
    // Views that are not an item's (added by hand) go too: the column holds items only.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    m_items = std::move(items);
    for (QKCollectionItem* item : std::as_const(m_items)) {
        // The item list owns the items, while their views become children of this widget. A child
        // added to a parent already on screen stays hidden until show().
        item->setParent(nullptr);
        QWidget* itemView = item->view();
        itemView->setParent(this);
        itemView->show();
    }
}

int QVCollectionView::enclosingScrollHeight() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(ancestor))
            return scroll->viewport()->height();
    }
    return 0;
}

void QVCollectionView::arrangeSubviews()
{
    // A running animation would go on setting its old sizes over the new ones.
    m_heightAnimation->stop();
    const int width = this->width();
    const int startHeight = enclosingScrollHeight();
    // The height starts at the scroll area's viewport, or 0 outside one. With a viewport of 300
    // and three items of 40, y ends at 120 and the view shrinks from 300 to 120. With no items it
    // stays at 300.
    resize(width, startHeight);
    int y = 0;
    for (QKCollectionItem* item : std::as_const(m_items)) {
        QWidget* itemView = item->view();
        const QSize hint = itemView->sizeHint();
        // A plain widget without a layout has an invalid hint and keeps the height it has.
        const int height = hint.isValid() ? hint.height() : itemView->height();
        itemView->setGeometry(0, y, width, height);
        y += height;
    }
    if (!m_items.isEmpty() && y != startHeight) {
        m_heightAnimation->setStartValue(QSize(width, startHeight));
        m_heightAnimation->setEndValue(QSize(width, y));
        m_heightAnimation->start();
    }
    update();
}

void QVCollectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_backgroundColors.isEmpty())
        return;
    for (int i = 0; i < m_items.size(); ++i) {
        // The colours repeat: with two of them, items 0, 2 and 4 take the first. The return above
        // keeps the modulo from dividing by zero.
        const QKColor& color = m_backgroundColors.at(i % m_backgroundColors.size());
        painter.fillRect(m_items.at(i)->view()->geometry(), color.resolve(this));
    }
}

QVariantMap QVCollectionView::archive() const
{
    QVariantList items;
    for (const QKCollectionItem* item : m_items)
        items.append(item->archive());
    return {{kColumns, m_columns},
            {kRows, m_rows},
            {kItemPrototype, m_itemPrototype ? m_itemPrototype->archive() : QVariantMap()},
            {kContent, m_content},
            {kItems, items}};
}

bool QVCollectionView::unarchive(const QVariantMap& archive)
{
    // Everything that can fail is built before a member changes, so a false result leaves the view
    // as it was. An empty prototype map, which archive() writes for none, is not a failure.
    QKCollectionItem* prototype = nullptr;
    const QVariantMap prototypeArchive = archive.value(kItemPrototype).toMap();
    if (!prototypeArchive.isEmpty() && !(prototype = QKCollectionItem::unarchive(prototypeArchive)))
        return false;
    QList<QKCollectionItem*> items;
    for (const QVariant& itemArchive : archive.value(kItems).toList()) {
        QKCollectionItem* item = QKCollectionItem::unarchive(itemArchive.toMap());
        if (!item) {
            qDeleteAll(items);
            delete prototype;
            return false;
        }
        items.append(item);
    }
    m_columns = archive.value(kColumns).toInt();
    m_rows = archive.value(kRows).toInt();
    setItemPrototype(prototype);
    m_content = archive.value(kContent).toList();
    // The items come from the archive and are not made anew from the content, so their archived
    // state is kept.
    setItems(std::move(items));
    emit contentChanged();
    arrangeSubviews();
    return true;
}

QDataStream& operator<<(QDataStream& stream, const QVCollectionView& view)
{
    return stream << view.archive();
}

QDataStream& operator>>(QDataStream& stream, QVCollectionView& view)
{
    QVariantMap archive;
    stream >> archive;
    // setStatus() does not replace an earlier error, so a stream that ended too soon keeps its own
    // status.
    if (stream.status() != QDataStream::Ok || !view.unarchive(archive))
        stream.setStatus(QDataStream::ReadCorruptData);
    return stream;
}

} // namespace rr

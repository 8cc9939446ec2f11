/*
 * Makes collection items with a lazily created view, and copies or archives them through Qt's
 * meta-object system. Both copy() and unarchive() build an object of the right class and pass its
 * state through setProperties(), so a field travels only if it is a writable, stored Q_PROPERTY.
 * The selected flag is not one here, so a new item starts unselected. A subclass must be in the
 * class table before unarchive() can find it by name.
 */
#include "uikit/QKCollectionItem.h"

#include "uikit/QKCollectionItemView.h"

#include <QHash>
#include <QMetaProperty>

namespace rr {

namespace {
// The table is built on first call, so a class may register itself even while static objects are
// still being initialised.
QHash<QByteArray, const QMetaObject*>& itemClasses()
{
    static QHash<QByteArray, const QMetaObject*> classes{
        {QKCollectionItem::staticMetaObject.className(), &QKCollectionItem::staticMetaObject}};
    return classes;
}

const QString kClassKey = QStringLiteral("class");
const QString kPropertiesKey = QStringLiteral("properties");
} // namespace

QKCollectionItem::QKCollectionItem(QObject* parent) : QObject(parent) {}

QKCollectionItem::~QKCollectionItem()
{
    // The view lives in its collection view's widget tree, not under the item.
    delete m_view;
}

QWidget* QKCollectionItem::view()
{
    if (!m_view)
        m_view = loadView();
    return m_view;
}

QWidget* QKCollectionItem::loadView()
{
    return new QKCollectionItemView;
}

void QKCollectionItem::setSelected(bool selected)
{
    m_selected = selected;
    // Calling view() here makes the view if there is none yet. A view of another type is left
    // alone and only the flag changes.
    if (auto* itemView = qobject_cast<QKCollectionItemView*>(view())) {
        itemView->setSelected(selected);
        itemView->update();
    }
}

QVariantMap QKCollectionItem::properties() const
{
    QVariantMap values;
    const QMetaObject* meta = metaObject();
    // Starting after QObject's own properties leaves out objectName.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && property.isStored())
            values.insert(QString::fromLatin1(property.name()), property.read(this));
    }
    return values;
}

bool QKCollectionItem::setProperties(const QVariantMap& values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        // setProperty() also returns false for a name the class does not declare. Values set
        // before the failure stay set; unarchive() then deletes the item.
        if (!setProperty(it.key().toLatin1().constData(), it.value()))
            return false;
    }
    return true;
}

QKCollectionItem* QKCollectionItem::copy() const
{
    // Needs the Q_INVOKABLE constructor taking a parent; without it newInstance() gives null, and
    // so does copy().
    QObject* made = metaObject()->newInstance(Q_ARG(QObject*, nullptr));
    auto* item = qobject_cast<QKCollectionItem*>(made);
    if (!item) {
        delete made;
        return nullptr;
    }
    item->setProperties(properties());
    return item;
}

QVariantMap QKCollectionItem::archive() const
{
    return {{kClassKey, QString::fromLatin1(metaObject()->className())}, {kPropertiesKey, properties()}};
}

QKCollectionItem* QKCollectionItem::unarchive(const QVariantMap& archive, QObject* parent)
{
    const QMetaObject* meta = itemClasses().value(archive.value(kClassKey).toString().toLatin1());
    if (!meta)
        return nullptr;
    auto* item = qobject_cast<QKCollectionItem*>(meta->newInstance(Q_ARG(QObject*, parent)));
    if (item && !item->setProperties(archive.value(kPropertiesKey).toMap())) {
        delete item;
        return nullptr;
    }
    return item;
}

void QKCollectionItem::registerItemClass(const QMetaObject& metaObject)
{
    itemClasses().insert(metaObject.className(), &metaObject);
}

} // namespace rr

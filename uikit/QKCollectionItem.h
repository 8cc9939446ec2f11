#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

class QWidget;

namespace rr {

class QKCollectionItemView;

// One item of a collection view: a represented object and the view that shows it. The view is
// made on first use by loadView(). Subclasses that collection views copy or unarchive declare a
// Q_INVOKABLE constructor taking a parent and register themselves with registerItemClass().
class QKCollectionItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant representedObject READ representedObject WRITE setRepresentedObject)
  public:
    Q_INVOKABLE explicit QKCollectionItem(QObject* parent = nullptr);
    ~QKCollectionItem() override;

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    QWidget* view();
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);

    // A new item of the same class with the same properties and a view of its own; the caller
    // owns it.
    QKCollectionItem* copy() const;

    // The item's class and properties, and the item made again from them (null for a class
    // that was never registered or a property that does not fit).
    QVariantMap archive() const;
    static QKCollectionItem* unarchive(const QVariantMap& archive, QObject* parent = nullptr);
    static void registerItemClass(const QMetaObject& metaObject);

  protected:
    virtual QWidget* loadView();

  private:
    QVariantMap properties() const;
    bool setProperties(const QVariantMap& properties);

    QVariant m_representedObject;
    QPointer<QWidget> m_view;
    bool m_selected = false;
};

} // namespace rr

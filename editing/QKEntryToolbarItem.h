#pragma once

#include <QString>
#include <QWidgetAction>

namespace rr {

class QKEntryToolbarItemDelegate;

// A toolbar item that acts on the shown entry, enabled by the entry editor: some only while
// the entry is edited, some only while it is viewed.
class QKEntryToolbarItem : public QWidgetAction {
    Q_OBJECT
  public:
    explicit QKEntryToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);

    QString itemIdentifier() const { return m_itemIdentifier; }

    // Not owned.
    QKEntryToolbarItemDelegate* delegate() const { return m_delegate; }
    void setDelegate(QKEntryToolbarItemDelegate* delegate) { m_delegate = delegate; }

    bool activeOnEditOnly() const { return m_activeOnEditOnly; }
    void setActiveOnEditOnly(bool active) { m_activeOnEditOnly = active; }
    bool activeOnViewOnly() const { return m_activeOnViewOnly; }
    void setActiveOnViewOnly(bool active) { m_activeOnViewOnly = active; }

    // Takes the delegate's answer as the enabled state; without one the item stays as it is.
    void validate();

  private:
    const QString m_itemIdentifier;
    QKEntryToolbarItemDelegate* m_delegate = nullptr;
    bool m_activeOnEditOnly = false;
    bool m_activeOnViewOnly = false;
};

} // namespace rr

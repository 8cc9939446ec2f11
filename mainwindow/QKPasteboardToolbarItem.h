#pragma once

#include "mainwindow/QKToolbarItem.h"

namespace rr {

class QKPasteboardToolbarItem;

// Answers whether a Copy or Paste toolbar item is enabled; an empty answer leaves it as it is.
class QKPasteboardToolbarItemDelegate {
  public:
    virtual ~QKPasteboardToolbarItemDelegate() = default;
    virtual std::optional<bool> validatePasteboardToolbarItem(QKPasteboardToolbarItem* item)
    {
        (void)item;
        return std::nullopt;
    }
};

// The toolbar's Copy and Paste items, validated by what the pasteboard and the focus allow.
class QKPasteboardToolbarItem : public QKToolbarItem {
    Q_OBJECT
  public:
    enum ItemType : qint32 { Copy = 0, Paste = 1 };

    explicit QKPasteboardToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);

    qint32 itemType() const { return m_itemType; }
    void setItemType(qint32 type) { m_itemType = type; }

    // Not owned.
    QKPasteboardToolbarItemDelegate* pasteboardDelegate() const { return m_pasteboardDelegate; }
    void setPasteboardDelegate(QKPasteboardToolbarItemDelegate* delegate) { m_pasteboardDelegate = delegate; }

    void validate() override;

  private:
    qint32 m_itemType = Copy;
    QKPasteboardToolbarItemDelegate* m_pasteboardDelegate = nullptr;
};

} // namespace rr

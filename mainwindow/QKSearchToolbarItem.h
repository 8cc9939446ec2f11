#pragma once

#include "mainwindow/QKToolbarItem.h"

#include <QLineEdit>
#include <QPointer>

namespace rr {

// The toolbar item that shows the window's search field. The field belongs to the window; the
// item only hosts it once it is given one.
class QKSearchToolbarItem : public QKToolbarItem {
    Q_OBJECT
  public:
    static constexpr int kSearchFieldWidth = 170;

    explicit QKSearchToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);

    QLineEdit* searchField() const { return m_searchField; }
    // Puts the field into the toolbar in this item's place (the item then owns it).
    void setSearchField(QLineEdit* field);

  private:
    QPointer<QLineEdit> m_searchField;
};

} // namespace rr

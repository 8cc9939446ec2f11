#pragma once

#include "app/QKReleaseNote.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace rr {

// One release of the list: version, date, its changes and the link to its announcement.
class QKReleaseTableCellView : public QWidget {
    Q_OBJECT
  public:
    QKReleaseTableCellView(const QKReleaseNote& note, QWidget* parent = nullptr);

    const QKReleaseNote& objectValue() const { return m_note; }
    QLabel* versionField() const { return m_versionField; }
    QLabel* dateField() const { return m_dateField; }
    QPushButton* blogButton() const { return m_blogButton; }
    QLabel* multilineChangesField() const { return m_multilineChangesField; }

  private:
    QKReleaseNote m_note;
    QPointer<QLabel> m_versionField;
    QPointer<QLabel> m_dateField;
    QPointer<QPushButton> m_blogButton;
    QPointer<QLabel> m_multilineChangesField;
};

} // namespace rr

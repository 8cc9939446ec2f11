#pragma once

#include "editing/QKFieldValueCellView.h"
#include "editing/QKFieldWebsiteCellView.h"
#include "editing/QKFieldsTableView.h"

#include <QLabel>
#include <QWidget>

namespace rr {

// The search field with the results list under it.
class QKHKResultsView : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
};

// The fields of one entry, on the control background.
class QKHKDetailsView : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A value cell with the hint of what Return or Copy does, shown on the selected row only.
class QKHKFieldValueCellView : public QKFieldValueCellView {
    Q_OBJECT
  public:
    static inline const QString Identifier = QStringLiteral("kQKHKFieldValueCellIdentifier");
    explicit QKHKFieldValueCellView(QWidget* parent = nullptr);
    QLabel* commandLabel() const { return m_commandLabel; }
    void setBackgroundStyle(QKCellBackgroundStyle style) override;

  private:
    QLabel* m_commandLabel;
};

class QKHKFieldWebsiteCellView : public QKFieldWebsiteCellView {
    Q_OBJECT
  public:
    static inline const QString Identifier = QStringLiteral("kQKHKWebsiteCellViewIdentifier");
    explicit QKHKFieldWebsiteCellView(QWidget* parent = nullptr);
    QLabel* commandLabel() const { return m_commandLabel; }
    void setBackgroundStyle(QKCellBackgroundStyle style) override;

  private:
    QLabel* m_commandLabel;
};

// The panel's fields table: Return and keypad Enter go to the panel, which uses the selected
// field; every other key moves the selection as in any table.
class QKHKFieldsTableView : public QKFieldsTableView {
    Q_OBJECT
  public:
    static inline const QString LabelColumnIdentifier = QStringLiteral("kQKHKLabelColumnIdentifier");
    static inline const QString LabelCellIdentifier = QStringLiteral("kQKHKFieldLabelCellIdentifier");
    static inline const QString TOTPCellIdentifier = QStringLiteral("kQKHKFieldTOTPCellIdentifier");

    explicit QKHKFieldsTableView(QWidget* parent = nullptr);

  signals:
    void returnPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace rr

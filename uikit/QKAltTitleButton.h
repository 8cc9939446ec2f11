#pragma once

#include <QPushButton>
#include <optional>

namespace rr {

// A toggle button that shows its alternate title while it is on. The title it had at its first
// change of state is kept and shown again whenever it is off.
class QKAltTitleButton : public QPushButton {
    Q_OBJECT
  public:
    explicit QKAltTitleButton(QWidget* parent = nullptr);
    explicit QKAltTitleButton(const QString& title, QWidget* parent = nullptr);

    QString alternateTitle() const { return m_alternateTitle; }
    void setAlternateTitle(const QString& title) { m_alternateTitle = title; }

    // Qt::Checked is on; any other state is off.
    Qt::CheckState state() const { return isChecked() ? Qt::Checked : Qt::Unchecked; }
    void setState(Qt::CheckState state);

  private:
    void showTitleForState(bool on);

    QString m_alternateTitle;
    std::optional<QString> m_originalTitle;
};

} // namespace rr

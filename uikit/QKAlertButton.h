#pragma once

#include "uikit/QKColor.h"

#include <QByteArray>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace rr {

// A full-width rounded button of QKAlertViewController. Its click goes to the controller,
// which sends the actual action to the actual target.
class QKAlertButton : public QPushButton {
    Q_OBJECT
  public:
    explicit QKAlertButton(const QString& title, QWidget* parent = nullptr);

    // Weak: a target gone by the time of the click gets nothing.
    QObject* actualTarget() const { return m_actualTarget; }
    void setActualTarget(QObject* target) { m_actualTarget = target; }
    // The name of a slot or invokable method of the target that takes no argument.
    QByteArray actualAction() const { return m_actualAction; }
    void setActualAction(const QByteArray& action) { m_actualAction = action; }
    // Used instead of target and action when set.
    std::function<void()> actualHandler() const { return m_actualHandler; }
    void setActualHandler(std::function<void()> handler) { m_actualHandler = std::move(handler); }
    bool shouldDismissWindow() const { return m_shouldDismissWindow; }
    void setShouldDismissWindow(bool dismiss) { m_shouldDismissWindow = dismiss; }

    QKColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QKColor& color);
    // The title colour; unset is the palette's button text.
    QKColor contentTintColor() const { return m_contentTintColor; }
    void setContentTintColor(const QKColor& color);

    static constexpr double kCornerRadius = 8;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QObject> m_actualTarget;
    QByteArray m_actualAction;
    std::function<void()> m_actualHandler;
    bool m_shouldDismissWindow = true;
    QKColor m_backgroundColor;
    QKColor m_contentTintColor;
};

} // namespace rr

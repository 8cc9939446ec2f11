#pragma once

#include <QKeyCombination>
#include <QLineEdit>
#include <functional>

namespace rr {

// Records one key combination: focused, it takes the next key pressed with its modifiers
// (only the allowed ones count) and reports it. Escape alone gives up and shows the last one.
class ShortcutRecorder : public QLineEdit {
    Q_OBJECT
  public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    QKeyCombination combination() const { return m_combination; }
    // Shows a combination without reporting it.
    void setCombination(QKeyCombination combination);
    Qt::KeyboardModifiers allowedModifierFlags() const { return m_allowed; }
    void setAllowedModifierFlags(Qt::KeyboardModifiers flags) { m_allowed = flags; }
    // Asked before a recorded combination is taken; a taken one is refused.
    void setTakenCheck(std::function<bool(QKeyCombination)> check) { m_isTaken = std::move(check); }

  signals:
    // The user recorded a combination (its modifiers limited to the allowed ones).
    void combinationRecorded(QKeyCombination combination);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void showCombination();

    QKeyCombination m_combination;
    Qt::KeyboardModifiers m_allowed =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    std::function<bool(QKeyCombination)> m_isTaken;
};

} // namespace rr

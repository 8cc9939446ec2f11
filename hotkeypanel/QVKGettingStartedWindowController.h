#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WindowController.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace rr {

// The window that introduces Fetchling and switches it on. Its switch can be used only while the
// vault is unlocked; it follows locks and unlocks while the window exists.
class QVKGettingStartedWindowController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString NibName = QStringLiteral("GettingStartedWindow");
    static inline const QString LearnMoreURLKey = QStringLiteral("QKFetchlingLearnMoreURLKey");

    // isLocked answers whether the application is locked now; enable switches Fetchling on.
    QVKGettingStartedWindowController(std::function<bool()> isLocked, std::function<void()> enable,
                                      QObject* parent = nullptr);
    ~QVKGettingStartedWindowController() override;

    QPushButton* helpButton() const { return m_helpButton; }
    QCheckBox* preferenceButton() const { return m_preferenceButton; }
    QLabel* animatedImageView() const { return m_animatedImageView; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }

    // The switch's action: whatever its new state, Fetchling is switched on, and the window closes.
    void toggleCheckbox();
    void dismiss();
    void showHelp();

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    void _observeNewLockState(bool locked);

    std::function<bool()> m_isLocked;
    std::function<void()> m_enable;
    QPushButton* m_helpButton = nullptr;
    QCheckBox* m_preferenceButton = nullptr;
    QLabel* m_animatedImageView = nullptr;
    QLabel* m_subtitleLabel = nullptr;
};

} // namespace rr

#pragma once

#include "uikit/QKColor.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace rr {

// The check mark a wizard shows when it is done: a filled disc whose tick is drawn stroke by
// stroke.
class QKAnimatedCheckMarkView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDiscMilliseconds = 250;
    static constexpr int kTickMilliseconds = 450;

    explicit QKAnimatedCheckMarkView(QWidget* parent = nullptr);

    // Replaces the check mark shown and plays it again; answers the animation's length in seconds
    // (0 when the view has no room to draw one, and then nothing is shown).
    double animate();
    bool isShowingCheckMark() const { return m_showing; }
    // How much of the drawing is done, 0 to 1.
    double progress() const { return m_progress; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QVariantAnimation> m_animation;
    bool m_showing = false;
    double m_progress = 0;
    QKColor m_fill = QKColor::named(QStringLiteral("checkMarkFillColor"));
    QKColor m_stroke = QKColor::named(QStringLiteral("rurureruBlueColor"));
};

} // namespace rr

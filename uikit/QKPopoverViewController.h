#pragma once

#include "platform/ui/ViewController.h"

#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QLabel;

namespace rr {

// The content of a transient text popover, sized to its text: the text in the system font of
// 17 points wrapped at 250 points, plus the label's four margins.
class QKPopoverViewController : public ViewController {
    Q_OBJECT
  public:
    static constexpr double kTextWidth = 250;
    static constexpr double kFontSize = 17;

    // A controller whose view has no label; initFromStoryboardWithText() makes the one the
    // program shows.
    explicit QKPopoverViewController(QObject* parent = nullptr);

    // The layout "QKPopover": a label with its margins, to show the text.
    static std::unique_ptr<QKPopoverViewController> initFromStoryboardWithText(const QString& text);

    QLabel* label() const { return m_label; }
    // The label's margins to the edges of the view; one not there adds nothing to the size.
    std::optional<double> leadingConstraint() const { return m_leading; }
    std::optional<double> trailingConstraint() const { return m_trailing; }
    std::optional<double> topConstraint() const { return m_top; }
    std::optional<double> bottomConstraint() const { return m_bottom; }

    QString passedText() const { return m_passedText; }
    void setPassedText(const QString& text) { m_passedText = text; }

    // The text's size plus the margins; 250 by 300 with neither a text nor a label.
    QSize preferredContentSize() const;
    void setPreferredContentSize(const QSize& size) { m_storedPreferredContentSize = size; }

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    struct Storyboard {};
    QKPopoverViewController(Storyboard, QObject* parent);
    static QFont textFont();

    const bool m_fromStoryboard = false;
    QLabel* m_label = nullptr;
    std::optional<double> m_leading, m_trailing, m_top, m_bottom;
    QString m_passedText;
    QSize m_storedPreferredContentSize;
};

} // namespace rr

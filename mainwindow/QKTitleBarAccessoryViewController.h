#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace rr {

// The banner's view. It follows light and dark mode of what it inherits, and nothing finer.
class QKTitleBarAccessoryView : public QWidget {
  public:
    enum class Appearance { Light, Dark };

    explicit QKTitleBarAccessoryView(QWidget* parent = nullptr);

    Appearance effectiveAppearance() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// A banner laid under the window's title area across its width: a short message and a row of
// buttons. The window shows one at a time.
class QKTitleBarAccessoryViewController : public ViewController {
    Q_OBJECT
  public:
    enum Type : unsigned { CloudSignInBanner = 1, GettingStartedBanner = 3 };

    // The buttons are the banner's from now on; they join its button row, in order, when its
    // view is made.
    static QKTitleBarAccessoryViewController* titleBarWithLabelText(const QString& labelText, unsigned type,
                                                                    const QList<QPushButton*>& buttons,
                                                                    QObject* parent = nullptr);
    ~QKTitleBarAccessoryViewController() override;

    unsigned type() const { return m_type; }
    void setType(unsigned type) { m_type = type; }
    QString labelTextToSet() const { return m_labelTextToSet; }
    void setLabelTextToSet(const QString& text) { m_labelTextToSet = text; }
    QList<QPushButton*> buttons() const;

    // Outlets, once the view is made.
    QLabel* titleBarLabel() const { return m_titleBarLabel; }
    QWidget* buttonStackView() const { return m_buttonStackView; }

    bool isHidden() const { return m_hidden; }
    // At once: the banner takes no room.
    void setHidden(bool hidden);
    // The banner grows open or folds shut; `finished` runs once it has.
    void animateHidden(bool hidden, std::function<void()> finished = {});

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    explicit QKTitleBarAccessoryViewController(QObject* parent);

    unsigned m_type = 0;
    QString m_labelTextToSet;
    QList<QPointer<QPushButton>> m_buttons;
    QLabel* m_titleBarLabel = nullptr;
    QWidget* m_buttonStackView = nullptr;
    QPointer<QPropertyAnimation> m_animation;
    bool m_hidden = false;
};

} // namespace rr

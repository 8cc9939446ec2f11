#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace rr {

class QKAlertButton;
class QKAlertWindow;

// A custom alert: a title, message paragraphs and a column of full-width rounded buttons, each
// with its own action. The first button added is the default (Return, blue). Its view is a
// borderless window, shown application-modal without blocking.
class QKAlertViewController : public ViewController {
    Q_OBJECT
  public:
    explicit QKAlertViewController(QObject* parent = nullptr);

    QKAlertWindow* window();
    QLabel* alertTitle() const { return m_alertTitle; }
    QVBoxLayout* messageStackView() const { return m_messageStack; }
    QVBoxLayout* buttonStackView() const { return m_buttonStack; }
    QList<QKAlertButton*> buttons() const;

    void addMessageParagraph(const QString& text);
    // The action is the name of a slot or invokable method of the target, taking no argument.
    // It runs after the click has been handled; a dismissing button closes the window first.
    QKAlertButton* addButtonWithTitle(const QString& title, QObject* target, const char* action,
                                      bool dismissWindow = true);
    QKAlertButton* addButtonWithTitle(const QString& title, std::function<void()> action,
                                      bool dismissWindow = true);

    // Centred over the given window, or the screen; the controller keeps the window, which a
    // dismiss hides and never deletes.
    void presentAsModalWindow(QWidget* over = nullptr);

  public slots:
    void clickedButton();
    void dismiss();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

  private:
    QKAlertButton* appendButton(QKAlertButton* button);
    void pressFirstButton();

    QLabel* m_alertTitle = nullptr;
    QVBoxLayout* m_messageStack = nullptr;
    QVBoxLayout* m_buttonStack = nullptr;
};

} // namespace rr

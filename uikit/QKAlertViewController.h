#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace rr {

class QKAlertButton;

// A custom alert window: a title, message paragraphs and a column of full-width rounded
// buttons, each with its own action. The first button is the default (Return, blue). Shown
// borderless on a rounded card that can be dragged by its background.
class QKAlertViewController : public QDialog {
    Q_OBJECT
public:
    explicit QKAlertViewController(QWidget* parent = nullptr);

    QLabel* alertTitle() const { return m_alertTitle; }
    QVBoxLayout* messageStackView() const { return m_messageStack; }
    QVBoxLayout* buttonStackView() const { return m_buttonStack; }
    QList<QKAlertButton*> buttons() const;

    void addMessageParagraph(const QString& text);
    // The action is the name of a slot or invokable method of the target, taking no argument.
    // It runs after the click has been handled; a dismissing button closes the window first.
    QKAlertButton* addButtonWithTitle(const QString& title, QObject* target, const char* action,
                                      bool dismissWindow = true);
    QKAlertButton* addButtonWithTitle(const QString& title, std::function<void()> action, bool dismissWindow = true);

    // Application-modal, without blocking; the window is hidden, not deleted, when dismissed.
    void presentAsModalWindow();

public slots:
    void clickedButton();
    void dismiss();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QKAlertButton* appendButton(QKAlertButton* button);

    QLabel* m_alertTitle = nullptr;
    QVBoxLayout* m_messageStack = nullptr;
    QVBoxLayout* m_buttonStack = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace rr

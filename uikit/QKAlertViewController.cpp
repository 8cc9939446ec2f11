/*
 * Builds an alert window from stacked layouts and runs the action behind whichever button is
 * clicked. The constructor creates the view at once, so the title and both stacks exist before the
 * client adds paragraphs and buttons. Clicks and Return end up in clickedButton(), which queues
 * the action on the event loop and then closes the window if the button asks for it. The button
 * stack itself is the record of which buttons exist and which is first.
 */
#include "uikit/QKAlertViewController.h"

#include "uikit/QKAlertButton.h"
#include "uikit/QKAlertWindow.h"
#include "uikit/QKColor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

namespace {
constexpr int kWidth = 300;
constexpr int kButtonHeight = 30;
constexpr int kButtonInset = 10; // on each side: a button is the stack's width minus 20
} // namespace

QKAlertViewController::QKAlertViewController(QObject* parent)
    : ViewController(QStringLiteral("QKAlertViewController"), parent)
{
    view(); // the client fills the outlets right away
}

QWidget* QKAlertViewController::loadView()
{
    auto* window = new QKAlertWindow;
    window->setFixedWidth(kWidth);
    connect(window, &QKAlertWindow::returnPressed, this, &QKAlertViewController::pressFirstButton);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    m_alertTitle = new QLabel(window);
    // Plain text, so that markup characters in a title, such as "<b>", show as typed.
    m_alertTitle->setTextFormat(Qt::PlainText);
    m_alertTitle->setAlignment(Qt::AlignCenter);
    m_alertTitle->setWordWrap(true);
    QFont titleFont = m_alertTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_alertTitle->setFont(titleFont);
    layout->addWidget(m_alertTitle);

    m_messageStack = new QVBoxLayout;
    m_messageStack->setSpacing(8);
    layout->addLayout(m_messageStack);

    m_buttonStack = new QVBoxLayout;
    m_buttonStack->setSpacing(8);
    // With the outer margins the 300-wide window leaves 260 for the stacks, and the insets of 10
    // on each side make a button 240 wide.
    m_buttonStack->setContentsMargins(kButtonInset, 4, kButtonInset, 0);
    layout->addLayout(m_buttonStack);
    return window;
}

QKAlertWindow* QKAlertViewController::window()
{
    // The cast is unchecked and holds because loadView() builds a QKAlertWindow.
    return static_cast<QKAlertWindow*>(view());
}

// Reads the buttons from the layout in their order there, so one a client inserts through
// buttonStackView() counts too. Spacers, nested layouts and other widgets are skipped by the null
// cast.
QList<QKAlertButton*> QKAlertViewController::buttons() const
{
    QList<QKAlertButton*> found;
    for (int i = 0; i < m_buttonStack->count(); ++i) {
        if (auto* button = qobject_cast<QKAlertButton*>(m_buttonStack->itemAt(i)->widget()))
            found.append(button);
    }
    return found;
}

void QKAlertViewController::addMessageParagraph(const QString& text)
{
    auto* paragraph = new QLabel(text, window());
    paragraph->setTextFormat(Qt::PlainText);
    paragraph->setWordWrap(true);
    paragraph->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_messageStack->addWidget(paragraph);
}

QKAlertButton* QKAlertViewController::addButtonWithTitle(const QString& title, QObject* target,
                                                         const char* action, bool dismissWindow)
{
    auto* button = new QKAlertButton(title, window());
    button->setActualTarget(target);
    button->setActualAction(action ? QByteArray(action) : QByteArray());
    button->setShouldDismissWindow(dismissWindow);
    return appendButton(button);
}

QKAlertButton* QKAlertViewController::addButtonWithTitle(const QString& title, std::function<void()> action,
                                                         bool dismissWindow)
{
    auto* button = new QKAlertButton(title, window());
    button->setActualHandler(std::move(action));
    button->setShouldDismissWindow(dismissWindow);
    return appendButton(button);
}

QKAlertButton* QKAlertViewController::appendButton(QKAlertButton* button)
{
    connect(button, &QPushButton::clicked, this, &QKAlertViewController::clickedButton);
    m_buttonStack->addWidget(button);
    button->setFixedHeight(kButtonHeight);
    // The new button is already in the stack, so a count of 1 means it is the first: it becomes
    // the blue default, and a second one, at count 2, gets the grey background and the palette's
    // text colour.
    if (buttons().size() == 1) {
        button->setDefault(true);
        button->setBackgroundColor(QKColor::named(QStringLiteral("systemBlueColor")));
        button->setContentTintColor(QKColor(Qt::white));
    } else {
        button->setBackgroundColor(QKColor::named(QStringLiteral("unemphasizedSelectedTextBackgroundColor")));
    }
    return button;
}

// Uses click() so that Return takes the same path as the mouse, through clickedButton().
void QKAlertViewController::pressFirstButton()
{
    const QList<QKAlertButton*> all = buttons();
    if (!all.isEmpty() && all.first()->isEnabled())
        all.first()->click();
}

// Finds the button through sender(), so a direct call, which has no sender, does nothing. A
// handler wins over target and action.
void QKAlertViewController::clickedButton()
{
    auto* button = qobject_cast<QKAlertButton*>(sender());
    if (!button)
        return;
    // Actions run after the click has been handled, never within it.
    if (std::function<void()> handler = button->actualHandler()) {
        // With the controller as context, the queued handler is dropped if the controller is
        // destroyed first.
        QTimer::singleShot(0, this, std::move(handler));
    } else if (QObject* target = button->actualTarget(); target && !button->actualAction().isEmpty()) {
        const QByteArray name = button->actualAction();
        // The meta-object lists methods by full signature, so "dismiss" is looked up as
        // "dismiss()", while invokeMethod() below takes the bare name. An unknown name queues
        // nothing, yet the window can still be dismissed.
        const QByteArray signature = QMetaObject::normalizedSignature(name + "()");
        if (target->metaObject()->indexOfMethod(signature.constData()) >= 0) {
            QPointer<QObject> guarded(target);
            QTimer::singleShot(0, target, [guarded, name] {
                if (guarded)
                    QMetaObject::invokeMethod(guarded, name.constData());
            });
        }
    }
    if (button->shouldDismissWindow())
        dismiss();
}

void QKAlertViewController::dismiss()
{
    // Closing must only hide the window, since the controller goes on using it and may present it
    // again.
    window()->setAttribute(Qt::WA_DeleteOnClose, false);
    window()->close();
}

void QKAlertViewController::presentAsModalWindow(QWidget* over)
{
    QKAlertWindow* shown = window();
    // Modality has to be set before show(); on a visible window it takes effect only after hiding
    // and showing again.
    shown->setWindowModality(Qt::ApplicationModal);
    // The size must be settled before the centring below reads it. Over an 800 by 600 anchor at
    // 0,0, whose centre is 399,299, a 300 by 200 alert moves to 249,199.
    shown->adjustSize();
    const QWidget* anchor = over ? over->window() : nullptr;
    const QRect area =
        anchor ? anchor->frameGeometry()
               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                   : QRect());
    if (area.isValid())
        shown->move(area.center() - QPoint(shown->width() / 2, shown->height() / 2));
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void QKAlertViewController::viewWillAppear()
{
    // Without a title bar and with Escape ignored, an alert with no buttons would give the user
    // nothing to close it with. On a later appearance the stack is no longer empty, so no second
    // one is added.
    if (buttons().isEmpty())
        addButtonWithTitle(tr("Dismiss"), this, "dismiss");
}

void QKAlertViewController::viewDidAppear()
{
    // Focus is set once control is back in the event loop, and the buttons are read then, not now.
    QTimer::singleShot(0, this, [this] {
        if (const QList<QKAlertButton*> all = buttons(); !all.isEmpty())
            all.first()->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace rr

/*
 * Lays out a banner with a wrapping message and a row of buttons, paints it in a shade of the
 * window colour, and shows or hides it at once or by animating its maximum height. The factory
 * only stores the text and buttons; loadView makes the empty widgets, which must exist before
 * viewDidLoad fills them. setHidden and animateHidden share m_hidden, the height limit and the
 * running animation, and each stops that animation before making its own change.
 */
#include "mainwindow/QKTitleBarAccessoryViewController.h"

#include "uikit/QKColorRegistry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

namespace rr {

namespace {
constexpr int kAnimationMs = 180;
} // namespace

QKTitleBarAccessoryView::QKTitleBarAccessoryView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before painting, so paintEvent must cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QKTitleBarAccessoryView::Appearance QKTitleBarAccessoryView::effectiveAppearance() const
{
    return QKColorRegistry::shared().isDark(palette()) ? Appearance::Dark : Appearance::Light;
}

void QKTitleBarAccessoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    const bool dark = effectiveAppearance() == Appearance::Dark;
    // The banner stands out from the window in either mode: a light grey of 240 darkens to about
    // 226 (240 / 1.06), while a dark colour is brightened by 35 percent.
    painter.fillRect(rect(), dark ? window.lighter(135) : window.darker(106));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

void QKTitleBarAccessoryView::changeEvent(QEvent* event)
{
    // Colours are read from the palette during painting, so a repaint is enough to follow the
    // change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
        update();
    QWidget::changeEvent(event);
}

QKTitleBarAccessoryViewController::QKTitleBarAccessoryViewController(QObject* parent)
    : ViewController(QStringLiteral("QKTitleBarAccessoryViewController"), parent)
{
}

// A button with a parent is left to that parent, and the QPointer of one already deleted is null.
QKTitleBarAccessoryViewController::~QKTitleBarAccessoryViewController()
{
    // Buttons the view never took in have no other owner.
    for (const QPointer<QPushButton>& button : m_buttons)
        if (button && !button->parent())
            delete button.data();
}

QKTitleBarAccessoryViewController*
QKTitleBarAccessoryViewController::titleBarWithLabelText(const QString& labelText, unsigned type,
                                                         const QList<QPushButton*>& buttons, QObject* parent)
{
    auto* controller = new QKTitleBarAccessoryViewController(parent);
    controller->m_labelTextToSet = labelText;
    controller->m_type = type;
    for (QPushButton* button : buttons)
        controller->m_buttons.append(button);
    return controller;
}

QList<QPushButton*> QKTitleBarAccessoryViewController::buttons() const
{
    QList<QPushButton*> buttons;
    // Buttons deleted elsewhere drop out, so the result can be shorter than the list first given.
    for (const QPointer<QPushButton>& button : m_buttons)
        if (button)
            buttons.append(button);
    return buttons;
}

QWidget* QKTitleBarAccessoryViewController::loadView()
{
    auto* view = new QKTitleBarAccessoryView;
    view->setObjectName(QStringLiteral("QKTitleBarAccessoryView"));
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(view);
    // The extra pixel at the bottom makes room for the line that paintEvent draws on the last row.
    row->setContentsMargins(12, 6, 12, 7);
    m_titleBarLabel = new QLabel(view);
    m_titleBarLabel->setObjectName(QStringLiteral("titleBarLabel"));
    m_titleBarLabel->setWordWrap(true);
    // The stretch gives spare width to the label, and the buttons stay at the far end.
    row->addWidget(m_titleBarLabel, 1);
    m_buttonStackView = new QWidget(view);
    m_buttonStackView->setObjectName(QStringLiteral("buttonStackView"));
    auto* stack = new QHBoxLayout(m_buttonStackView);
    stack->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_buttonStackView);
    return view;
}

void QKTitleBarAccessoryViewController::viewDidLoad()
{
    m_titleBarLabel->setText(m_labelTextToSet);
    // Adding a button to the layout makes m_buttonStackView its parent, which takes it out of the
    // destructor's care.
    for (QPushButton* button : buttons())
        m_buttonStackView->layout()->addWidget(button);
}

void QKTitleBarAccessoryViewController::setHidden(bool hidden)
{
    // Stopping early does not emit finished, so the old callback never runs and cannot override
    // the state set below.
    if (m_animation)
        m_animation->stop();
    m_hidden = hidden;
    QWidget* banner = view();
    banner->setMaximumHeight(hidden ? 0 : QWIDGETSIZE_MAX);
    banner->setVisible(!hidden);
}

void QKTitleBarAccessoryViewController::animateHidden(bool hidden, std::function<void()> finished)
{
    if (m_animation)
        m_animation->stop();
    // Set before the animation runs, so isHidden() already gives the target state while the banner
    // is still moving.
    m_hidden = hidden;
    QWidget* banner = view();
    const int fullHeight = banner->sizeHint().height();
    if (!hidden) {
        // Folded before it is shown, so the full banner does not flash up ahead of the first step.
        banner->setMaximumHeight(0);
        banner->show();
    }
    auto* animation = new QPropertyAnimation(banner, "maximumHeight", this);
    animation->setDuration(kAnimationMs);
    // Folding starts from the height on screen: a banner stopped at 20 of 40 pixels while opening
    // folds from 20, without jumping to 40 first.
    animation->setStartValue(hidden ? std::min(banner->height(), fullHeight) : 0);
    animation->setEndValue(hidden ? 0 : fullHeight);
    connect(animation, &QPropertyAnimation::finished, this, [banner, hidden, finished = std::move(finished)] {
        // Open, the banner may grow with a longer text or a narrower window.
        banner->setMaximumHeight(hidden ? 0 : QWIDGETSIZE_MAX);
        banner->setVisible(!hidden);
        if (finished)
            finished();
    });
    // The animation deletes itself when it stops, and the QPointer then turns null, so later calls
    // do not touch a dead object.
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace rr

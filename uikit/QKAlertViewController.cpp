#include "uikit/QKAlertViewController.h"

#include "uikit/QKAlertButton.h"
#include "uikit/QKColor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

namespace {
constexpr int kWidth = 300;
constexpr int kButtonHeight = 30;
constexpr int kButtonInset = 10; // each side: the button is the stack's width minus 20
constexpr double kCardRadius = 8;
} // namespace

QKAlertViewController::QKAlertViewController(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    m_alertTitle = new QLabel(this);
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
    m_buttonStack->setContentsMargins(kButtonInset, 4, kButtonInset, 0);
    layout->addLayout(m_buttonStack);
}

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
    auto* paragraph = new QLabel(text, this);
    paragraph->setTextFormat(Qt::PlainText);
    paragraph->setWordWrap(true);
    paragraph->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_messageStack->addWidget(paragraph);
}

QKAlertButton* QKAlertViewController::addButtonWithTitle(const QString& title, QObject* target, const char* action,
                                                         bool dismissWindow)
{
    auto* button = new QKAlertButton(title, this);
    button->setActualTarget(target);
    button->setActualAction(action ? QByteArray(action) : QByteArray());
    button->setShouldDismissWindow(dismissWindow);
    return appendButton(button);
}

QKAlertButton* QKAlertViewController::addButtonWithTitle(const QString& title, std::function<void()> action,
                                                         bool dismissWindow)
{
    auto* button = new QKAlertButton(title, this);
    button->setActualHandler(std::move(action));
    button->setShouldDismissWindow(dismissWindow);
    return appendButton(button);
}

QKAlertButton* QKAlertViewController::appendButton(QKAlertButton* button)
{
    connect(button, &QPushButton::clicked, this, &QKAlertViewController::clickedButton);
    m_buttonStack->addWidget(button);
    button->setFixedHeight(kButtonHeight);
    if (buttons().size() == 1) {
        button->setDefault(true);
        button->setBackgroundColor(QKColor::named(QStringLiteral("systemBlueColor")));
        button->setContentTintColor(QKColor(Qt::white));
    } else {
        button->setBackgroundColor(QKColor::named(QStringLiteral("unemphasizedSelectedTextBackgroundColor")));
    }
    return button;
}

void QKAlertViewController::clickedButton()
{
    auto* button = qobject_cast<QKAlertButton*>(sender());
    if (!button)
        return;
    if (std::function<void()> handler = button->actualHandler()) {
        QTimer::singleShot(0, this, std::move(handler));
    } else if (QObject* target = button->actualTarget(); target && !button->actualAction().isEmpty()) {
        const QByteArray signature = QMetaObject::normalizedSignature(button->actualAction() + "()");
        if (target->metaObject()->indexOfMethod(signature.constData()) >= 0) {
            QPointer<QObject> guarded(target);
            const QByteArray name = button->actualAction();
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
    setAttribute(Qt::WA_DeleteOnClose, false);
    close();
}

void QKAlertViewController::presentAsModalWindow()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void QKAlertViewController::showEvent(QShowEvent* event)
{
    if (buttons().isEmpty())
        addButtonWithTitle(tr("Dismiss"), this, "dismiss");
    QDialog::showEvent(event);
    // Once shown, the first button has the keyboard focus.
    QTimer::singleShot(0, this, [this] {
        if (const QList<QKAlertButton*> all = buttons(); !all.isEmpty())
            all.first()->setFocus(Qt::OtherFocusReason);
    });
}

void QKAlertViewController::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press the first button wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const QList<QKAlertButton*> all = buttons(); !all.isEmpty() && all.first()->isEnabled()) {
            all.first()->click();
            return;
        }
    }
    // Escape does not close the alert: only its buttons and the client do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QKAlertViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(card, QKColor::named(QStringLiteral("windowBackgroundColor")).resolve(this));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(card);
}

void QKAlertViewController::mousePressEvent(QMouseEvent* event)
{
    // Movable by its background: the window has no title bar.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void QKAlertViewController::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    m_dragging = false;
    QDialog::mouseMoveEvent(event);
}

} // namespace rr

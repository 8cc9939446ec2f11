/*
 * Lets one password field switch between hidden and readable text with a button that lies over its
 * right end. The button is a child of the field and is placed by hand, while the field's inset
 * keeps the text out from under it. An event filter on the field moves the button whenever the
 * field is resized or shown. Toggling changes the echo mode and the icon at once, but restores
 * focus and selection from a zero timer.
 */
#include "uikit/QKMaskToggleView.h"

#include "platform/foundation/Localization.h"
#include "uikit/QKHoverButton.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKInsetSecureTextFieldCell.h"
#include "uikit/QKMaskToggleViewDelegate.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

namespace {
constexpr int kButtonSize = 22;
constexpr int kButtonMargin = 3;
} // namespace

QKMaskToggleView::QKMaskToggleView(QWidget* parent) : QWidget(parent)
{
    m_contentView = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_contentView);

    m_field = new QKInsetSecureTextFieldCell(m_contentView);
    m_field->setObjectName(QStringLiteral("passwordField"));
    auto* inner = new QVBoxLayout(m_contentView);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_field);

    m_maskButton = new QKHoverButton(m_field);
    m_maskButton->setObjectName(QStringLiteral("maskButton"));
    m_maskButton->setIconSize(QSize(16, 16));
    m_maskButton->setFixedSize(kButtonSize, kButtonSize);
    m_field->setInsetSide(QKInsetTextFieldCell::InsetRight);
    // Reserves 22 + 3 = 25 pixels on the right, the button's width and the gap that
    // placeMaskButton() leaves beside it.
    m_field->setInsetAmount(kButtonSize + kButtonMargin);
    m_field->installEventFilter(this);

    connect(m_maskButton, &QToolButton::clicked, this, &QKMaskToggleView::toggleMasking);
    connect(m_field, &QLineEdit::returnPressed, this, &QKMaskToggleView::returnKeyPressed);
    // Giving focus to this view puts it in the field, so callers need not reach inside.
    setFocusProxy(m_field);
    updateMaskButton();
}

QLineEdit* QKMaskToggleView::activeTextField() const
{
    return m_field;
}

void QKMaskToggleView::setPlaceholderString(const QString& text)
{
    m_placeholderString = L(text.toUtf8().constData());
    m_field->setPlaceholderText(m_placeholderString);
}

void QKMaskToggleView::toggleMasking()
{
    QLineEdit* field = activeTextField();
    const int length = int(field->text().size());
    // Outside editing the caret goes to the end; while editing the exact selection stays.
    int anchor = length;
    int position = length;
    if (field->hasFocus()) {
        position = field->cursorPosition();
        // The anchor is the end of the selection away from the caret. With characters 1 to 4
        // selected and the caret at 4, the anchor is 1; with the caret at 1, it is 4.
        anchor = field->hasSelectedText()
                     ? (field->selectionStart() == position ? field->selectionEnd() : field->selectionStart())
                     : position;
    }

    m_masked = !m_masked;
    field->setEchoMode(m_masked ? QLineEdit::Password : QLineEdit::Normal);
    updateMaskButton();

    // Refocus after the click that got us here has been handled, then refresh the cursor.
    QTimer::singleShot(0, field, [field, anchor, position] {
        field->setFocus(Qt::OtherFocusReason);
        // The length is signed so that the caret returns to its own end: anchor 4 and position 1
        // give a length of -3, which selects backwards and leaves the caret at 1.
        field->setSelection(anchor, position - anchor);
        if (anchor == position)
            field->setCursorPosition(position);
    });
    QTimer::singleShot(0, m_maskButton, [button = m_maskButton] { button->updateCursor(); });
}

void QKMaskToggleView::returnKeyPressed()
{
    if (m_delegate)
        m_delegate->maskViewReturnKeyPressed(m_field);
}

void QKMaskToggleView::updateMaskButton()
{
    const QKImageLibrary& images = QKImageLibrary::shared();
    const QString name = m_masked ? QStringLiteral("eye") : QStringLiteral("eye.slash");
    // The icon is drawn in a colour taken from the palette now, so it has to be made again when
    // the palette changes; changeEvent() sees to that.
    m_maskButton->setIcon(images.templateIcon(name, palette().color(QPalette::PlaceholderText),
                                              m_maskButton->iconSize(), devicePixelRatioF()));
    const QString text = m_masked ? tr("Show password") : tr("Hide password");
    m_maskButton->setToolTip(text);
    m_maskButton->setAccessibleName(text);
}

void QKMaskToggleView::placeMaskButton()
{
    const QRect field = m_field->rect();
    // right() is the last pixel inside the field, hence the + 1. In a field 200 wide and 28 high
    // the button goes to x = 199 - 3 - 22 + 1 = 175 and y = 3, which leaves pixels 197 to 199
    // free.
    m_maskButton->move(field.right() - kButtonMargin - kButtonSize + 1,
                       field.top() + (field.height() - kButtonSize) / 2);
}

void QKMaskToggleView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateMaskButton();
    QWidget::changeEvent(event);
}

bool QKMaskToggleView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeMaskButton();
    // The filter only watches: the event still goes on to the field, which needs it for its own
    // layout.
    return QWidget::eventFilter(watched, event);
}

} // namespace rr

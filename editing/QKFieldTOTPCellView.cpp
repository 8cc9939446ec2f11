/*
 * Shows a one-time code made from the field's key, with a countdown beside it, or bullets, or the
 * key itself during editing. setObjectValue() computes the code and starts the countdown; the
 * progress view then calls back as delegate, first to turn the code red and later to have a new
 * one computed. applyMode() alone decides which part is visible, from the edit state, the mask
 * flag and whether the countdown runs, so it has to follow a change to any of these.
 */
#include "editing/QKFieldTOTPCellView.h"

#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/Localization.h"
#include "uikit/QKColor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace rr {

QKFieldTOTPCellView::QKFieldTOTPCellView(QWidget* parent)
    : QKFieldCellView(nullptr, parent), m_TOTPField(new QLabel(this)),
      m_secureTextField(new QKInsetSecureTextField(this))
{
    m_TOTPField->setObjectName(QStringLiteral("TOTPField"));
    m_TOTPField->setTextFormat(Qt::PlainText);
    m_TOTPField->setAttribute(Qt::WA_TransparentForMouseEvents);
    cellLayout()->addWidget(m_TOTPField);
    cellLayout()->addWidget(m_secureTextField, 1);
    setProgressView(new QVTOTPProgressView(this));
    // The stretch takes the spare width when only the code and countdown are visible, which keeps
    // them together at the leading side.
    cellLayout()->addStretch();
    applyMode();
}

QKFieldTOTPCellView::~QKFieldTOTPCellView()
{
    // The progress view is a child widget and outlives this destructor body, so it must not keep a
    // pointer to a delegate that is going away.
    if (m_progressView)
        m_progressView->setDelegate(nullptr);
}

void QKFieldTOTPCellView::setProgressView(QVTOTPProgressView* view)
{
    if (m_progressView == view)
        return;
    if (m_progressView) {
        // deleteLater() leaves the old view alive until the event loop runs; without a delegate it
        // can no longer change this cell's code meanwhile.
        m_progressView->setDelegate(nullptr);
        m_progressView->deleteLater();
    }
    m_progressView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placed right after the code label, wherever the layout holds that. The delegate is not set
    // here: setObjectValue() does that when it starts the countdown.
    cellLayout()->insertWidget(cellLayout()->indexOf(m_TOTPField) + 1, view);
    applyMode();
}

QString QKFieldTOTPCellView::codeText(const DMField& field)
{
    const QString code = currentTOTPCode(field.value());
    return code.isEmpty() ? L("Invalid Key") : QVTOTP::formattedCode(code);
}

void QKFieldTOTPCellView::setObjectValue(const DMFieldPtr& field)
{
    QKFieldCellView::setObjectValue(field);
    m_secureTextField->setHasValue(field && !field->value().isEmpty());
    if (!m_progressView)
        return;
    // The countdown of the previous field is cut off first, so that it cannot act on the new one.
    // In edit mode it stays stopped, and setIsEditing() does not start it again: that takes
    // another setObjectValue().
    m_progressView->setDelegate(nullptr);
    m_progressView->stopAnimating();
    if (isEditing() || !field)
        return;
    setNewTOTPCode();
    // A key that gives no code gets no countdown.
    if (!currentTOTPCode(field->value()).isEmpty()) {
        m_progressView->startAnimating();
        m_progressView->setDelegate(this);
    }
    // Needed after the start, since applyMode() shows the countdown only if isAnimating() is
    // already true.
    applyMode();
}

void QKFieldTOTPCellView::setNewTOTPCode()
{
    // A new code ends the red warning, so the colour goes back to that of the row's current style.
    m_nearingCompletion = false;
    QKFieldTextField::setTextColorOf(m_TOTPField,
                                     QKFieldTextField::textColorForStyle(this, backgroundStyle()));
    m_TOTPField->setText(objectValue() ? codeText(*objectValue()) : QString());
}

void QKFieldTOTPCellView::progressCompleted()
{
    setNewTOTPCode();
}

void QKFieldTOTPCellView::progressNearingCompletion()
{
    m_nearingCompletion = true;
    QKFieldTextField::setTextColorOf(m_TOTPField,
                                     QKColor::named(QStringLiteral("redAlertColor")).resolve(this));
}

void QKFieldTOTPCellView::setIsEditing(bool editing)
{
    // The base call goes first: applyMode() reads the new edit state, and on leaving edit mode the
    // typed key must be committed before applyMode() empties the text field.
    QKFieldCellView::setIsEditing(editing);
    textField()->setEditable(editing);
    applyMode();
}

void QKFieldTOTPCellView::setDisplayedMasked(bool masked)
{
    m_displayedMasked = masked;
    applyMode();
}

void QKFieldTOTPCellView::applyMode()
{
    // One of three parts shows: the key while editing, bullets when viewing masked, the code when
    // viewing unmasked. A key that gives no code shows "Invalid Key" without a countdown, because
    // running is false.
    const bool viewing = !isEditing();
    const bool running = m_progressView && m_progressView->isAnimating();
    // The key behind the code is text only while it is edited.
    setValueWithheld(viewing);
    textField()->setVisible(!viewing);
    m_secureTextField->setVisible(viewing && m_displayedMasked);
    m_TOTPField->setVisible(viewing && !m_displayedMasked);
    if (m_progressView)
        m_progressView->setVisible(viewing && !m_displayedMasked && running);
}

void QKFieldTOTPCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    // Returning before the base call also leaves backgroundStyle() as it was, so later codes are
    // not coloured for a selection either.
    if (m_forMagnifyDisplay)
        return;
    QKFieldCellView::setBackgroundStyle(style);
    const bool emphasized = style == QKCellBackgroundStyle::Emphasized;
    QKFieldTextField::setTextColorOf(m_secureTextField, QKFieldTextField::textColorForStyle(this, style));
    if (!m_nearingCompletion)
        QKFieldTextField::setTextColorOf(m_TOTPField, QKFieldTextField::textColorForStyle(this, style));
    if (!m_progressView)
        return;
    const QColor countdown = emphasized ? QKFieldTextField::textColorForStyle(this, style)
                                        : QKColor::named(QStringLiteral("darkGreyLabelColor")).resolve(this);
    QKFieldTextField::setTextColorOf(m_progressView->countdownLabel(), countdown);
    m_progressView->setSelected(emphasized);
}

bool QKFieldTOTPCellView::showsMaskedValue() const
{
    return !m_secureTextField->isHidden();
}

QString QKFieldTOTPCellView::shownText() const
{
    // The parts are asked by isHidden(), their own state, so the answer does not depend on the
    // window being on screen.
    if (!m_TOTPField->isHidden())
        return m_TOTPField->text();
    return m_secureTextField->isHidden() ? QKFieldCellView::shownText() : m_secureTextField->text();
}

} // namespace rr

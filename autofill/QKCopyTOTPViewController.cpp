/*
 * Shows a frameless countdown that floats above other windows; no timer runs here, so the label
 * stays empty until setSecondsLeft is called and changes only with each further call.
 */
#include "autofill/QKCopyTOTPViewController.h"

#include "platform/foundation/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace rr {

QKCopyTOTPViewController::QKCopyTOTPViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CopyTOTP"));
    setWindowTitle(L("2-Step Code Copied"));
    setAccessibleName(windowTitle());
    // WindowDoesNotAcceptFocus refuses the keyboard and WA_ShowWithoutActivating keeps show() from
    // activating the window, so the field being filled stays focused.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The text background, as the field the code is pasted into.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    m_countdownLabel = new QLabel(this);
    m_countdownLabel->setObjectName(QStringLiteral("countdownLabel"));
    m_countdownLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_countdownLabel->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_countdownLabel->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_countdownLabel);
}

void QKCopyTOTPViewController::setSecondsLeft(int seconds)
{
    m_countdownLabel->setText(L("Expiring in %1 seconds").arg(seconds));
    m_countdownLabel->setAccessibleName(m_countdownLabel->text());
    // Refits the window to the new text, whose width changes, for instance from 10 to 9 seconds.
    adjustSize();
}

} // namespace rr

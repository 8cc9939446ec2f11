/*
 * Swaps a checkable button's text with its state, whether a click or setState() changes it.
 */
#include "uikit/QKAltTitleButton.h"

namespace rr {

QKAltTitleButton::QKAltTitleButton(QWidget* parent) : QKAltTitleButton(QString(), parent) {}

QKAltTitleButton::QKAltTitleButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setCheckable(true);
    // A click changes the state as setState() does.
    connect(this, &QAbstractButton::toggled, this, &QKAltTitleButton::showTitleForState);
}

void QKAltTitleButton::setState(Qt::CheckState state)
{
    const bool on = state == Qt::Checked;
    // Called directly because setChecked() emits toggled only on a change; setting the same state
    // again thus still picks up a new alternate title.
    showTitleForState(on);
    setChecked(on);
}

void QKAltTitleButton::showTitleForState(bool on)
{
    // Captured once, before the first swap; later text() may be the alternate.
    if (!m_originalTitle)
        m_originalTitle = text();
    setText(on ? m_alternateTitle : *m_originalTitle);
}

} // namespace rr

/*
 * Shows a web address in one of three ways and opens it on a click. The base class's text field,
 * the bullet field and the link button share one layout, and setIsEditing shows just one of them.
 * The other overrides read the current mode back from which widget is hidden.
 */
#include "editing/QKFieldWebsiteCellView.h"

#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKLinkButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

namespace rr {

QKFieldWebsiteCellView::QKFieldWebsiteCellView(QWidget* parent)
    : QKFieldCellView(nullptr, parent), m_secureTextField(new QKInsetSecureTextField(this)),
      m_clickableButtonLink(new QKLinkButton(this))
{
    m_clickableButtonLink->setObjectName(QStringLiteral("clickableButtonLink"));
    cellLayout()->addWidget(m_secureTextField, 1);
    cellLayout()->addWidget(m_clickableButtonLink, 1);
    connect(m_clickableButtonLink, &QKLinkButton::clicked, this, &QKFieldWebsiteCellView::clickedURLLink);
    // Needed so that a new cell does not show all three widgets at once; masking is still off
    // here, so the link shows.
    setIsEditing(false);
}

void QKFieldWebsiteCellView::setObjectValue(const DMFieldPtr& field)
{
    QKFieldCellView::setObjectValue(field);
    m_clickableButtonLink->setTitle(field ? field->value() : QString());
    // The bullet field learns only whether there is a value, not the value itself.
    m_secureTextField->setHasValue(field && !field->value().isEmpty());
}

void QKFieldWebsiteCellView::setIsEditing(bool editing)
{
    QKFieldCellView::setIsEditing(editing);
    textField()->setEditable(editing);
    textField()->setVisible(editing);
    setValueWithheld(!editing && m_displayedMasked);
    m_secureTextField->setVisible(!editing && m_displayedMasked);
    m_clickableButtonLink->setVisible(!editing && !m_displayedMasked);
}

void QKFieldWebsiteCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    QKFieldCellView::setBackgroundStyle(style);
    QKFieldTextField::setTextColorOf(m_secureTextField, QKFieldTextField::textColorForStyle(this, style));
    m_clickableButtonLink->setEmphasized(style == QKCellBackgroundStyle::Emphasized);
}

bool QKFieldWebsiteCellView::showsMaskedValue() const
{
    // isHidden reports the explicit hide, so the answer is right even before the cell's window is
    // on screen.
    return !m_secureTextField->isHidden();
}

QString QKFieldWebsiteCellView::shownText() const
{
    if (!m_clickableButtonLink->isHidden())
        return m_clickableButtonLink->title();
    return m_secureTextField->isHidden() ? QKFieldCellView::shownText() : m_secureTextField->text();
}

QUrl QKFieldWebsiteCellView::urlForAddress(const QString& address)
{
    const QString value = address.trimmed();
    if (value.isEmpty())
        return QUrl();
    // "host:8080" and "www.example.com:443" name no scheme: a scheme has no dot and is not
    // followed by a port.
    static const QRegularExpression explicitScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+-]*:(?![0-9])"));
    if (explicitScheme.match(value).hasMatch())
        return QUrl(value, QUrl::StrictMode);
    return QUrl(QStringLiteral("https://") + value, QUrl::StrictMode);
}

bool QKFieldWebsiteCellView::clickedURLLink()
{
    const QUrl url = objectValue() ? urlForAddress(objectValue()->value()) : QUrl();
    return url.isValid() && openURLOrShowAddress(url, window());
}

} // namespace rr

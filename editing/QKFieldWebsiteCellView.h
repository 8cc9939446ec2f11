#pragma once

#include "editing/QKFieldCellView.h"
#include "editing/QKInsetSecureTextField.h"

#include <QUrl>

namespace rr {

class QKLinkButton;

// The value cell of a web address: in view mode the address is a link that opens it (web
// pages only), or bullets when masked; in edit mode it is plain text.
class QKFieldWebsiteCellView : public QKFieldCellView {
    Q_OBJECT
  public:
    explicit QKFieldWebsiteCellView(QWidget* parent = nullptr);

    QKInsetSecureTextField* secureTextField() const { return m_secureTextField; }
    QKLinkButton* clickableButtonLink() const { return m_clickableButtonLink; }

    // Takes effect at the next setIsEditing: set the field, the masking, then the mode.
    bool displayedMasked() const { return m_displayedMasked; }
    void setDisplayedMasked(bool masked) { m_displayedMasked = masked; }

    void setObjectValue(const DMFieldPtr& field) override;
    void setIsEditing(bool editing) override;
    void setBackgroundStyle(QKCellBackgroundStyle style) override;
    QString shownText() const override;

    // Opens the field's address; false when it is no web page that may be opened.
    bool clickedURLLink();

    // The link a web address opens: a value without a scheme ("example.com", "host:8080") is a
    // web page; a value that names its own scheme keeps it, so that the opener refuses what is
    // not a web page. Invalid for an empty value.
    static QUrl urlForAddress(const QString& value);

  protected:
    bool showsMaskedValue() const override;

  private:
    QKInsetSecureTextField* m_secureTextField;
    QKLinkButton* m_clickableButtonLink;
    bool m_displayedMasked = false;
};

} // namespace rr

#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace rr {

class QKHoverButton;
class QKInsetSecureTextFieldCell;
class QKMaskToggleViewDelegate;

// A password field with a show/hide button. There is one field, switched between masked and
// plain echo, so no second copy of the password is ever left in a hidden field; callers read
// the password from activeTextField().
class QKMaskToggleView : public QWidget {
    Q_OBJECT
  public:
    explicit QKMaskToggleView(QWidget* parent = nullptr);

    QLineEdit* activeTextField() const;
    bool isMasked() const { return m_masked; }
    QKHoverButton* maskButton() const { return m_maskButton; }
    QWidget* contentView() const { return m_contentView; }

    // Not owned; must outlive the view or be reset.
    QKMaskToggleViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QKMaskToggleViewDelegate* delegate) { m_delegate = delegate; }

    // Stored translated; a text without a translation is used as it is.
    QString placeholderString() const { return m_placeholderString; }
    void setPlaceholderString(const QString& text);

  public slots:
    void toggleMasking();

  private:
    void returnKeyPressed();
    void updateMaskButton();
    void placeMaskButton();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

    QWidget* m_contentView = nullptr;
    QKInsetSecureTextFieldCell* m_field = nullptr;
    QKHoverButton* m_maskButton = nullptr;
    QKMaskToggleViewDelegate* m_delegate = nullptr;
    QString m_placeholderString;
    bool m_masked = true;
};

} // namespace rr

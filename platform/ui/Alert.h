#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/ModalResponse.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace rr {

class AlertDelegate;

// The platform alert: an icon for its style, a message and an informative text, buttons
// answering FirstButton + i in the order added, an optional Help button that leaves the alert
// up, a suppression check box and an accessory widget. Return presses the first button; Escape
// (and closing the window) presses the button titled "Cancel", and does nothing without one.
class Alert : public QDialog {
    Q_OBJECT
  public:
    enum class Style { Warning, Informational, Critical };
    using Completion = std::function<void(int returnCode)>;

    // userInfo keys of an Error read by fromError().
    static const QString RecoverySuggestionKey; // QString
    static const QString RecoveryOptionsKey;    // QStringList, one button each

    explicit Alert(QWidget* parent = nullptr);
    ~Alert() override;

    // The alert for an error: its description as message, its recovery suggestion as
    // informative text, its recovery options as buttons, else one "OK" button.
    static std::unique_ptr<Alert> fromError(const Error& error, QWidget* parent = nullptr);

    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style);
    QString messageText() const;
    void setMessageText(const QString& text);
    QString informativeText() const;
    void setInformativeText(const QString& text);

    // Answers FirstButton + (number of buttons before it).
    QPushButton* addButton(const QString& title);
    const QList<QPushButton*>& buttons() const { return m_buttons; }

    bool showsHelp() const;
    void setShowsHelp(bool shows);
    // Not owned; must outlive the alert.
    AlertDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertDelegate* delegate) { m_delegate = delegate; }
    // What the help delegate opens for this alert, kept with the alert itself.
    QString helpAnchor() const { return m_helpAnchor; }
    void setHelpAnchor(const QString& anchor) { m_helpAnchor = anchor; }
    QPushButton* helpButton() const { return m_helpButton; }

    bool showsSuppressionButton() const;
    void setShowsSuppressionButton(bool shows);
    // Always there; shown only when asked for. Its state stays readable after the alert ended.
    QCheckBox* suppressionButton() const { return m_suppressionButton; }

    // The alert takes ownership.
    void setAccessoryView(QWidget* view);
    QWidget* accessoryView() const { return m_accessory; }

    // Application-modal; answers the code of the button pressed.
    int runModal();
    // As a sheet of the window (through SheetManager). The alert must be made with new: it
    // deletes itself once the completion has run.
    void beginSheetModalForWindow(QWidget* window, Completion completion);

    // The button Escape presses, or nullptr.
    QPushButton* cancelButton() const;

  public slots:
    void reject() override;

  private:
    void prepareToShow();
    void showHelp();
    int codeOf(const QPushButton* button) const;
    void updateIcon();

    Style m_style = Style::Warning;
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QVBoxLayout* m_textColumn = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QPushButton* m_helpButton = nullptr;
    QCheckBox* m_suppressionButton = nullptr;
    QWidget* m_accessory = nullptr;
    QList<QPushButton*> m_buttons;
    AlertDelegate* m_delegate = nullptr;
    QString m_helpAnchor;
};

} // namespace rr

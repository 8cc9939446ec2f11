#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace rr {

// The sheet that reports long file work on the main window: a message, a busy or full bar, and
// OK once the work is done. Escape and the close button leave it up.
class MainWindowProgressSheet : public QObject {
    Q_OBJECT
  public:
    // window: the window the sheet is attached to, asked for when the sheet is made.
    explicit MainWindowProgressSheet(std::function<QWidget*()> window, QObject* parent = nullptr);

    // Made on first use and reused.
    QDialog* sheet();
    QProgressBar* indicator() const { return m_indicator; }
    QLabel* message() const { return m_message; }
    QPushButton* okButton() const { return m_okButton; }

    // Shows the sheet with a busy bar (or restarts it when it is up already).
    void showWithMessage(const QString& message);
    void updateWithMessage(const QString& message);
    // Fills the bar and offers OK, which closes the sheet; nothing else does after this.
    void finishWithMessage(const QString& message);
    void dismiss();

  private:
    std::function<QWidget*()> m_window;
    QPointer<QDialog> m_sheet;
    QProgressBar* m_indicator = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace rr

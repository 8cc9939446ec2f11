#pragma once

#include <QFocusFrame>

namespace rr {

// The ring around the list, table or tab bar that has the keyboard focus, in the focus colour,
// just outside the widget. The style's own mark (a thin dotted frame on the current row or tab)
// is hardly seen, and two lists with a selected row look alike without it.
class QKFocusRing : public QFocusFrame {
    Q_OBJECT
  public:
    // Follows the application's keyboard focus from now on: one ring for the application.
    static void install();
    // Lists, tables and tab bars that take the focus; not those of popups (a completer's list).
    static bool ringsWidget(const QWidget* widget);
    // The ring shown now, or nullptr.
    static QKFocusRing* shown();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    using QFocusFrame::QFocusFrame;
    static void follow(QWidget* focused);
};

} // namespace rr

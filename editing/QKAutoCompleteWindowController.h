#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

namespace rr {

class QKAutoCompleteTableViewController;

// The suggestion window under a field being edited. It is a frame laid over the field's own
// top-level window rather than a window of its own: it never takes the keyboard focus from the
// field, and it can be placed on any windowing system (Wayland places no top-level windows).
class QKAutoCompleteWindowController : public QObject {
    Q_OBJECT
  public:
    explicit QKAutoCompleteWindowController(int autoCompleteType = 1, QObject* parent = nullptr);
    ~QKAutoCompleteWindowController() override;

    QKAutoCompleteTableViewController* tableViewController() const { return m_tableViewController.get(); }
    // The frame, once shown; nullptr before.
    QFrame* window() const { return m_window; }
    bool isVisible() const;

    void updateAutoCompleteTypeIfNeeded(int autoCompleteType);
    // Shows the window at frame, in the coordinates of parentWindow, above everything in it.
    void showAutoCompleteWindowAtFrame(const QRect& frame, QWidget* parentWindow);
    void closeCompleteWindowIfVisible();

  private:
    std::unique_ptr<QKAutoCompleteTableViewController> m_tableViewController;
    QPointer<QFrame> m_window;
};

} // namespace rr

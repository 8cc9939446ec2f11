#pragma once

#include "platform/ui/Document.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowFrameAutosave.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace rr {

// Owns one window built in code. Subclasses, one per window layout, build the window and its
// outlets in makeWindow() and finish wiring them in windowDidLoad(); the window is made the
// first time it is asked for.
class WindowController : public QObject, public Responder {
    Q_OBJECT
  public:
    explicit WindowController(QString windowNibName, QObject* parent = nullptr);
    ~WindowController() override;

    QString windowNibName() const { return m_nibName; }

    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    void showWindow();
    // Shows the window as one that belongs to owner: a dialog transient for it (the window
    // manager keeps it above owner) and, until it has a place of its own, centred on it, moved
    // by offset.
    void showWindowOn(QWidget* owner, QPoint offset = {});
    void close();
    // Moves a top-level widget, not shown yet, so that it is centred on owner (moved by offset)
    // and stays on owner's screen. An explicit place: window managers keep it.
    static void centreOn(QWidget* shown, const QWidget* owner, QPoint offset = {});

    Document* document() const { return m_document; }
    // Set by Document::addWindowController().
    void setDocument(Document* document);

    // Saves the frame under the name from now on, and puts back a frame already saved there.
    void setWindowFrameAutosaveName(const QString& name);
    QString windowFrameAutosaveName() const;
    bool setWindowFrameUsingName(const QString& name);
    void saveWindowFrameUsingName(const QString& name);

    // The controller of a window, or nullptr.
    static WindowController* controllerOf(const QWidget* window);

  protected:
    // Builds the window: a top-level widget the controller then owns.
    virtual QWidget* makeWindow() = 0;
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}
    // The window is about to close (its close button, close(), or the program).
    virtual void windowWillClose() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const QString m_nibName;
    QPointer<QWidget> m_window;
    QPointer<Document> m_document;
    QPointer<WindowFrameAutosave> m_autosave;
    bool m_loading = false;
};

} // namespace rr

#pragma once

#include <QApplication>
#include <QObject>
#include <functional>

namespace rr {

// Counts only what the user does (keys, mouse, wheel, touch) as activity: timers, repaints and
// events the program posts to itself never keep the vault unlocked.
class QKUserActivityFilter : public QObject {
    Q_OBJECT
  public:
    explicit QKUserActivityFilter(std::function<void()> userIsStillActive, QObject* parent = nullptr);
    static bool isUserInput(const QEvent* event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> m_userIsStillActive;
};

// The application object: the Qt application with the activity filter telling the delegate.
class QKApplication : public QApplication {
    Q_OBJECT
  public:
    QKApplication(int& argc, char** argv);
    // Every user input event calls it (the application delegate's userIsStillActive).
    void setUserActivityHandler(std::function<void()> handler);
    // Every request to quit from outside the menus (a termination signal, the session manager
    // ending the session, QCoreApplication::quit) calls it instead of ending the event loop, so
    // that it takes the Quit command's way out: an edit in progress is saved first.
    void setQuitRequestHandler(std::function<void()> handler);

  protected:
    bool event(QEvent* event) override;

  private:
    std::function<void()> m_handler;
    std::function<void()> m_quitRequestHandler;
};

} // namespace rr

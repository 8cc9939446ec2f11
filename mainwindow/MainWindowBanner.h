#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QVBoxLayout;

namespace rr {

class QKTitleBarAccessoryViewController;

// The one banner the main window shows under its title area, above the lock screen or the
// content: a second banner waits until the first is gone.
class MainWindowBanner {
  public:
    // What the banner needs of the window it sits in.
    class Host {
      public:
        virtual ~Host() = default;
        // The layout the banner goes to the top of; the window is made when it is not yet.
        virtual QVBoxLayout* bannerLayout() = 0;
        // What owns a banner once it is shown: it lives as long as the window's controller.
        virtual QObject* bannerOwner() = 0;
    };

    explicit MainWindowBanner(Host& host) : m_host(host) {}

    // The banner shown, or none.
    QKTitleBarAccessoryViewController* shown() const;
    // Lays the banner under the title area and opens it; false, leaving it to the caller, while
    // another banner is up.
    bool present(QKTitleBarAccessoryViewController* banner);
    // Folds away and removes the banner shown, when it is of this type.
    void dismissOfType(unsigned type);

    // Offers the getting-started tutorials, unless another banner is up.
    void presentGettingStarted();
    void openGettingStarted();
    void dismissGettingStarted();
    // Asks for the cloud password again after the session expired; one such banner at a time.
    void presentCloudSignIn(std::function<void()> signIn);

  private:
    Host& m_host;
    QPointer<QKTitleBarAccessoryViewController> m_shown;
    // Context of the banner buttons' signals: the banner's view lives in the window, which
    // outlives this.
    QObject m_context;
};

} // namespace rr

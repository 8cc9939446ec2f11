#pragma once

#include <QPointer>
#include <QWidget>

namespace rr {

// The cover laid over the main window's content while the window is minimised, so that the
// previews the desktop makes of the window show no secrets. Made on first use and kept.
class MainWindowMinimisedCover {
  public:
    // What the cover needs of the window it covers.
    class Host {
      public:
        virtual ~Host() = default;
        // The area the cover fills, or nullptr while the window is not made.
        virtual QWidget* coveredArea() const = 0;
        // A locked window shows nothing to hide.
        virtual bool coverIsNeeded() const = 0;
    };

    explicit MainWindowMinimisedCover(Host& host) : m_host(host) {}

    void windowWillMiniaturize();
    void windowDidDeminiaturize();
    QWidget* view() const { return m_view; }

  private:
    Host& m_host;
    QPointer<QWidget> m_view;
};

} // namespace rr

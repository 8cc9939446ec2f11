#pragma once

#include <QList>
#include <QString>

namespace rr {

// Whether the machine is a laptop and whether its built-in panel is in use, read from sysfs
// (DMI chassis type, DRM connectors), the ACPI lid state and the screens Qt knows.
class QKScreenDisplayHelper {
  public:
    struct Display {
        QString connector; // "eDP-1", "HDMI-A-1", ...
        bool builtIn = false;
        bool active = false;   // driven by a display controller
        bool mirrored = false; // shows the same area as another screen
    };

    static bool isLaptop();
    // True on any machine that is not a laptop; on a laptop, true when the built-in panel is
    // online and active or mirrored and the lid is not closed.
    static bool isBuiltInDisplayActive();

    // The rule itself, for the lists read below.
    static bool builtInDisplayActive(bool laptop, const QList<Display>& onlineDisplays, bool lidClosed);
    // At most ten connected displays; false, with errorCode set, when the list cannot be read.
    static bool readOnlineDisplays(QList<Display>& displays, int& errorCode);
    static bool isLidClosed();

    // Where sysfs and procfs are looked for; "/" unless a test points elsewhere.
    static void setSystemRoot(const QString& root);

  private:
    static QString systemPath(const QString& path);
};

} // namespace rr

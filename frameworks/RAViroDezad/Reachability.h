#pragma once

#include <QByteArray>
#include <memory>

namespace rr {

enum NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Whether the internet can be reached now. Asks the system's network information service
// (NetworkManager, or GLib's monitor) and, when none answers, looks for a default route on an
// interface other than loopback. "Wi-Fi" stands for any local network link.
class Reachability {
  public:
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();

    NetworkStatus currentReachabilityStatus() const;

    // The fallback: a default route in the kernel's tables (the text of /proc/net/route and
    // /proc/net/ipv6_route) that is up and does not go through loopback.
    static bool hasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes);
};

} // namespace rr

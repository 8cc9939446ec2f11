/*
 * Checks that a usable default route is recognised in the text of the Linux IPv4 and IPv6 routing
 * tables, which are passed in as byte arrays so that the verdict does not depend on the machine,
 * and then asks the live system once.
 */
#include "frameworks/RAViroDezad/Reachability.h"

#include <QList>

#include <gtest/gtest.h>

using namespace rr;

namespace {

const QByteArray kIPv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// This route is up, but its destination and mask are not zero, so it covers one network and must
// not count as a default route.
const QByteArray kIPv4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
const QByteArray kIPv6Local = "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                              "00000000000000000000000000000000 00000100 00000002 00000000 00000001 eth0\n";

TEST(ReachabilityTest, DefaultRouteFromTheKernelTables)
{
    struct Case {
        const char* what;
        QByteArray ipv4;
        QByteArray ipv6;
        bool reachable;
    };
    // In the IPv4 flags the value 1 means up and 2 means gateway. 0003 has both and counts, while
    // 0002 names a gateway but is not up, so an all-zero destination alone is not enough.
    const QList<Case> cases = {
        {"IPv4 default via a gateway",
         kIPv4Header + "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         {},
         true},
        {"only a local subnet", kIPv4Header + kIPv4Subnet, kIPv6Local, false},
        {"default route that is down",
         kIPv4Header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
         {},
         false},
        {"default through loopback",
         kIPv4Header + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
         {},
         false},
        {"IPv6 default", kIPv4Header,
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     wlan0\n",
         true},
        {"IPv6 unreachable entry",
         {},
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       eth0\n",
         false},
        {"nothing readable", {}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reachability::hasDefaultRoute(c.ipv4, c.ipv6), c.reachable) << c.what;
}

TEST(ReachabilityTest, StatusIsOneOfTheKnownValues)
{
    // The answer depends on the network of the machine running the test, so only membership in the
    // known values can be checked.
    const NetworkStatus status =
        Reachability::reachabilityForInternetConnection()->currentReachabilityStatus();
    EXPECT_TRUE(status == NotReachable || status == ReachableViaWiFi || status == ReachableViaWWAN);
}

} // namespace

/*
 * Decides whether the internet is within reach by asking Qt's network information first and
 * reading the kernel's routing tables when that gives no answer. If both tables come back empty, a
 * running interface with an address is enough. The state is read anew on each call; only the
 * attempt to load the backend is remembered, for the whole process.
 */
#include "frameworks/RAViroDezad/Reachability.h"

#include "platform/foundation/Dispatch.h"

#include <QFile>
#include <QList>
#include <QNetworkInformation>
#include <QNetworkInterface>

#include <atomic>

namespace rr {

namespace {

constexpr unsigned kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned kRouteReject = 0x0200; // RTF_REJECT: "unreachable" entries
// Bounds the memory of one read; routes beyond this size are not seen.
constexpr qint64 kMaxRouteTable = 1024 * 1024;

// simplified() turns tabs and runs of padding into single spaces, so the split gives no empty
// columns. Blank lines are dropped here, while a heading line stays and fails the callers'
// comparisons.
QList<QByteArrayList> rows(const QByteArray& table)
{
    QList<QByteArrayList> result;
    for (const QByteArray& line : table.split('\n')) {
        const QByteArrayList columns = line.simplified().split(' ');
        if (columns.size() > 1)
            result.append(columns);
    }
    return result;
}

// The flags are hexadecimal text: "0003" passes, "0201" is up but rejected, and a word such as
// "Flags" does not parse.
bool isUsableRoute(const QByteArray& interface, const QByteArray& flags)
{
    bool ok = false;
    const unsigned value = flags.toUInt(&ok, 16);
    return ok && interface != "lo" && (value & kRouteUp) && !(value & kRouteReject);
}

QByteArray readTable(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // A file that cannot be opened gives the same empty result as an empty one;
    // currentReachabilityStatus() treats both as no information.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxRouteTable);
}

bool hasActiveNonLoopbackInterface()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        // Being up is not enough: the interface must also be running and hold an address.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

// The backend is process-wide and is loaded on the main thread; other threads use the
// fallback until it is there.
QNetworkInformation* networkInformation()
{
    static std::atomic<bool> attempted{false};
    // One attempt per process, even when it fails. Without a loaded backend instance() is null and
    // the caller goes on to the routing tables.
    if (!attempted && Dispatch::isMainThread()) {
        attempted = true;
        if (!QNetworkInformation::loadDefaultBackend())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    return attempted ? QNetworkInformation::instance() : nullptr;
}

} // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return std::make_shared<Reachability>();
}

bool Reachability::hasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    for (const QByteArrayList& row : rows(ipv4Routes)) {
        // An IPv4 default route has both destination and mask zero. The size test comes first
        // because the columns are read by index.
        if (row.size() >= 8 && row[1] == "00000000" && row[7] == "00000000" && isUsableRoute(row[0], row[3]))
            return true;
    }
    // Destination PrefixLength Source SourcePrefix NextHop Metric RefCnt Use Flags Iface
    for (const QByteArrayList& row : rows(ipv6Routes)) {
        // The IPv6 form of a default route is 32 zero digits with prefix length 00. Flags and
        // interface are the last two columns here, not the fourth and first.
        if (row.size() >= 10 && row[0] == QByteArray(32, '0') && row[1] == "00" &&
            isUsableRoute(row[9], row[8]))
            return true;
    }
    return false;
}

NetworkStatus Reachability::currentReachabilityStatus() const
{
    if (QNetworkInformation* information = networkInformation()) {
        switch (information->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return information->transportMedium() == QNetworkInformation::TransportMedium::Cellular
                       ? ReachableViaWWAN
                       : ReachableViaWiFi;
        // A link that reaches no further than the local network or site does not count as internet
        // access.
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
            return NotReachable;
        // Unknown is no answer, so control leaves the switch and the routing tables decide.
        case QNetworkInformation::Reachability::Unknown:
            break;
        }
    }
    const QByteArray ipv4 = readTable("/proc/net/route");
    const QByteArray ipv6 = readTable("/proc/net/ipv6_route");
    // With no text from either table the routes prove nothing, so the interfaces decide. Text in
    // just one of them is enough to judge by routes. Neither way can tell the medium, so a link is
    // reported as Wi-Fi.
    if (ipv4.isEmpty() && ipv6.isEmpty())
        return hasActiveNonLoopbackInterface() ? ReachableViaWiFi : NotReachable;
    return hasDefaultRoute(ipv4, ipv6) ? ReachableViaWiFi : NotReachable;
}

} // namespace rr

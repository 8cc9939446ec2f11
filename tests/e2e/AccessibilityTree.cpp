/*
 * Reads another program's accessibility tree over D-Bus, as a screen reader does. The constructor
 * switches accessibility on over the session bus, asks there for the address of the separate
 * accessibility bus and connects to it; a step that fails leaves its reason in m_error and
 * isConnected() false. treeOf() then finds the bus name of a process, and read() copies its
 * objects recursively into AccessibleNode values. These are snapshots: visit() and find() walk the
 * copy without further calls.
 */
#include "tests/e2e/AccessibilityTree.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

namespace rr::e2e {

namespace {
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// The path AT-SPI uses for "no object"; read() skips children that carry it.
const QString kNull = QStringLiteral("/org/a11y/atspi/null");

// Blocks for up to ten seconds. A failure or timeout comes back as an error message, which
// firstReply() turns into an invalid value.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 10000);
}

// Properties.Get wraps its value in a D-Bus variant while methods such as GetRoleName answer
// plainly; both come out unwrapped. A failed or empty reply gives an invalid QVariant, which
// callers read as an empty string or list.
QVariant firstReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// GetChildren answers an array of (bus name, object path).
QList<QPair<QString, QString>> childReferences(const QVariant& value)
{
    QList<QPair<QString, QString>> references;
    if (!value.canConvert<QDBusArgument>())
        return references;
    // Has to be const: the non-const beginStructure() is the overload for writing. Reading moves a
    // cursor, so each structure is opened, read in order and closed.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        references.append({service, path.path()});
    }
    argument.endArray();
    return references;
}
} // namespace

void AccessibleNode::visit(const std::function<void(const AccessibleNode&)>& visitor) const
{
    visitor(*this);
    for (const AccessibleNode& child : children)
        child.visit(visitor);
}

// Depth first, a node before its children. The pointer leads into this tree and dies with it, for
// instance when the caller reads a new one into the same variable.
const AccessibleNode* AccessibleNode::find(const std::function<bool(const AccessibleNode&)>& accepts) const
{
    if (accepts(*this))
        return this;
    for (const AccessibleNode& child : children) {
        if (const AccessibleNode* found = child.find(accepts))
            return found;
    }
    return nullptr;
}

AccessibilityTree::AccessibilityTree(const QString& sessionBusAddress)
    : m_sessionName(QStringLiteral("rr-e2e-session-") + QUuid::createUuid().toString(QUuid::Id128))
{
    // Qt keeps connections by name for the whole process, so the random name ensures a new
    // connection to this address.
    const QDBusConnection session = QDBusConnection::connectToBus(sessionBusAddress, m_sessionName);
    if (!session.isConnected()) {
        m_error = QStringLiteral("no session bus at ") + sessionBusAddress;
        return;
    }
    // The bus service starts on this call, by D-Bus activation.
    const QDBusMessage enabled = call(session, QStringLiteral("org.a11y.Bus"),
                                      QStringLiteral("/org/a11y/bus"), kProperties, QStringLiteral("Set"),
                                      {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                                       QVariant::fromValue(QDBusVariant(true))});
    // A successful Set carries no value, so the message type is the only sign of failure.
    if (enabled.type() == QDBusMessage::ErrorMessage) {
        m_error = QStringLiteral("accessibility cannot be switched on: ") + enabled.errorMessage();
        return;
    }
    const QString address =
        firstReply(call(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")))
            .toString();
    if (address.isEmpty()) {
        m_error = QStringLiteral("the accessibility bus has no address");
        return;
    }
    m_busName = QStringLiteral("rr-e2e-a11y-") + QUuid::createUuid().toString(QUuid::Id128);
    m_bus = QDBusConnection::connectToBus(address, m_busName);
    if (!m_bus->isConnected())
        m_error = QStringLiteral("cannot reach the accessibility bus at ") + address;
}

AccessibilityTree::~AccessibilityTree()
{
    // Qt closes a connection only when its last handle is gone, so the member is released before
    // the name is dropped.
    m_bus.reset();
    // Still empty if the constructor stopped before it had an address.
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
    QDBusConnection::disconnectFromBus(m_sessionName);
}

bool AccessibilityTree::isConnected() const
{
    return m_bus && m_bus->isConnected();
}

// Needs a live m_bus, which treeOf() checks first. Returns an empty string if the process is not
// on the bus.
QString AccessibilityTree::serviceOf(qint64 pid)
{
    const QDBusReply<QStringList> names = m_bus->interface()->registeredServiceNames();
    for (const QString& name : names.value()) {
        // Names without a colon are aliases; the unique name is also what read() compares with the
        // children's service.
        if (!name.startsWith(QLatin1Char(':')))
            continue;
        const QDBusReply<uint> owner = m_bus->interface()->servicePid(name);
        // A connection may close between the listing and this question; its invalid reply is
        // passed over.
        if (owner.isValid() && qint64(owner.value()) == pid)
            return name;
    }
    return {};
}

// Gives nullopt also while the program has not yet joined the bus, so callers can poll.
std::optional<AccessibleNode> AccessibilityTree::treeOf(qint64 pid, int maxNodes)
{
    if (!isConnected())
        return std::nullopt;
    const QString service = serviceOf(pid);
    if (service.isEmpty())
        return std::nullopt;
    // One count shared by the whole recursion. With 3, a root whose child has two children yields
    // root, child and first grandchild; the second is left out.
    int budget = maxNodes;
    return read(service, kRoot, budget);
}

AccessibleNode AccessibilityTree::read(const QString& service, const QString& path, int& budget)
{
    AccessibleNode node;
    --budget;
    node.role =
        firstReply(call(*m_bus, service, path, kAccessible, QStringLiteral("GetRoleName"))).toString();
    node.name = firstReply(call(*m_bus, service, path, kProperties, QStringLiteral("Get"),
                                {kAccessible, QStringLiteral("Name")}))
                    .toString();
    const QStringList interfaces =
        firstReply(call(*m_bus, service, path, kAccessible, QStringLiteral("GetInterfaces"))).toStringList();
    // Asked only of objects that offer text; the range 0 to -1 means all of it.
    if (interfaces.contains(QStringLiteral("org.a11y.atspi.Text")))
        node.text = firstReply(call(*m_bus, service, path, QStringLiteral("org.a11y.atspi.Text"),
                                    QStringLiteral("GetText"), {0, -1}))
                        .toString();
    const auto children =
        childReferences(firstReply(call(*m_bus, service, path, kAccessible, QStringLiteral("GetChildren"))));
    for (const auto& [childService, childPath] : children) {
        if (budget <= 0)
            break;
        // Objects of another process are left out, so the tree stays within one program. Skipped
        // children use up no budget.
        if (childPath == kNull || childService != service)
            continue;
        node.children.append(read(childService, childPath, budget));
    }
    return node;
}

} // namespace rr::e2e

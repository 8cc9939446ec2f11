#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// What a screen reader reads of a program: its accessibility tree on the AT-SPI bus of a session
// bus, read over D-Bus as any assistive technology does.
namespace rr::e2e {

struct AccessibleNode {
    QString role;
    QString name;
    // The Text interface's whole text, for objects that have one.
    QString text;
    QList<AccessibleNode> children;

    // Depth first, this node included.
    void visit(const std::function<void(const AccessibleNode&)>& visitor) const;
    // The first node, depth first, that accepts.
    const AccessibleNode* find(const std::function<bool(const AccessibleNode&)>& accepts) const;
};

class AccessibilityTree {
  public:
    // On the session bus at that address; switches accessibility on there, as a screen reader
    // does when it starts, so that programs started afterwards offer their trees.
    explicit AccessibilityTree(const QString& sessionBusAddress);
    ~AccessibilityTree();
    AccessibilityTree(const AccessibilityTree&) = delete;
    AccessibilityTree& operator=(const AccessibilityTree&) = delete;

    bool isConnected() const;
    QString error() const { return m_error; }

    // The tree of the program with that process id, once it offers one; at most maxNodes nodes.
    std::optional<AccessibleNode> treeOf(qint64 pid, int maxNodes = 4000);

  private:
    QString serviceOf(qint64 pid);
    AccessibleNode read(const QString& service, const QString& path, int& budget);

    QString m_sessionName;
    QString m_busName;
    std::optional<QDBusConnection> m_bus;
    QString m_error;
};

} // namespace rr::e2e

#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class QAction;

namespace rr {

// What a menu or toolbar item should look like: the answer of a validation. Validations take
// the item's present state and return the one to show, so they can be called without a menu.
struct ValidationState {
    enum class Check { Off, On, Mixed };

    bool enabled = true;
    bool hidden = false;
    QString title;              // empty keeps the item's own title
    std::optional<Check> check; // nothing for items that are not check items

    // The state an action shows now.
    static ValidationState of(const QAction& action);
    void applyTo(QAction& action) const;
    bool operator==(const ValidationState&) const = default;
};

// The item being validated, as a responder sees it.
struct ValidatedItem {
    enum class Kind { MenuItem, ToolbarItem, Other };

    QString command;
    Kind kind = Kind::Other;
    QVariant tag; // the action's data, for items told apart by tag
};

} // namespace rr

#pragma once

#include <optional>

namespace rr {

class QKEntryToolbarItem;

// Decides whether an entry toolbar item is enabled. No answer leaves the item as it is.
class QKEntryToolbarItemDelegate {
  public:
    virtual ~QKEntryToolbarItemDelegate() = default;
    virtual std::optional<bool> validateEntryToolbarItem(QKEntryToolbarItem* item)
    {
        (void)item;
        return std::nullopt;
    }
};

} // namespace rr

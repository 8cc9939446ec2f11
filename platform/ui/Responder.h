#pragma once

#include "platform/ui/ValidationState.h"

#include <QString>

class QObject;

namespace rr {

// Something in the responder chain: a widget, a view or window controller, a document or the
// application delegate. Widgets take part by deriving from it as well.
class Responder {
  public:
    virtual ~Responder() = default;

    // Whether this responder implements the command at all; the first in the chain that does
    // is the command's target, whatever its validation then says.
    virtual bool respondsToCommand(const QString& command) const
    {
        (void)command;
        return false;
    }
    virtual void performCommand(const QString& command, QObject* sender)
    {
        (void)command;
        (void)sender;
    }
    // The target's say on an item bound to one of its commands; by default it keeps the state.
    virtual ValidationState validateItem(const ValidatedItem& item, ValidationState proposed)
    {
        (void)item;
        return proposed;
    }
};

} // namespace rr

#pragma once

#include "platform/ui/ViewController.h"

namespace rr {

// Marks a view controller as a pane of the preferences window; panes add their own behaviour.
class QKPreferenceViewController : public ViewController {
  public:
    using ViewController::ViewController;
};

} // namespace rr

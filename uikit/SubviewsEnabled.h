#pragma once

class QWidget;

namespace rr {

// Enables or disables every control below the view, at any depth; the view itself is left as
// it is, and so are windows parented to it (a sheet shown during a blocking operation stays
// usable). Each control keeps its own setting: one that was disabled before a freeze is still
// disabled after it.
void setSubviewsEnabled(QWidget* view, bool enabled);

} // namespace rr

#pragma once

namespace rr {

// Registers the kit's compiled-in colours and images and the bundled icons; safe to call any number of times.
void QKEnsureResources();

} // namespace rr

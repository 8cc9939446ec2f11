#pragma once

namespace rr::ModalResponse {

// Return codes of sheets and alerts. Cancel is what ordering out a sheet answers; no alert
// button answers it, so no completion mistakes it for a choice.
inline constexpr int Cancel = 0;
inline constexpr int OK = 1;
// The first button of an alert answers FirstButton, the next FirstButton + 1, and so on.
inline constexpr int FirstButton = 1000;
inline constexpr int SecondButton = 1001;
inline constexpr int ThirdButton = 1002;

} // namespace rr::ModalResponse

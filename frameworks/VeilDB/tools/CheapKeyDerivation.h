#pragma once

// For test and benchmark programs only: the shipped programs never link this, so nothing in
// them can lower the key-derivation floor of the vaults they create and re-key.
namespace rr::veildb::testing {

// Lets this process create and re-key vaults with as few key-derivation iterations as the
// header allows, so that tests stay fast. Off again with false.
void allowCheapKeyDerivation(bool allowed = true);

} // namespace rr::veildb::testing

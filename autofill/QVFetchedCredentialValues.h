#pragma once

#include <QString>
#include <optional>

namespace rr {

// The values of an entry that a credential request delivers.
struct QVFetchedCredential {
    std::optional<QString> user;
    std::optional<QString> password;
    QString totp; // the current two-step code, empty without one
    int secondsLeftForTOTP = 0;
};

} // namespace rr

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rr::veildb {

// Geometry shared by the header, the shim and the journal handling.
constexpr std::size_t kHeaderSize = 4096;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kNonceSize = 24;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kReserveSize = kNonceSize + kTagSize;
constexpr std::size_t kPagePayload = kPageSize - kReserveSize;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kFileIdSize = 16;
constexpr std::size_t kHeaderMacSize = 32;
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint32_t kKdfPbkdf2Sha512 = 1;
constexpr std::uint32_t kMinKdfIterations = 1;
// Bounded so that a crafted header cannot keep an open busy for minutes.
constexpr std::uint32_t kMaxKdfIterations = 10'000'000;

inline void putLittleEndian32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;
using Salt = std::array<std::uint8_t, kSaltSize>;
using FileId = std::array<std::uint8_t, kFileIdSize>;

// The plaintext header at the start of every vault file. The checksum's place and algorithm are
// the same in every format version, so a damaged header is told apart from a newer one.
struct VaultHeader {
    std::uint32_t formatVersion = kFormatVersion;
    std::uint32_t kdf = kKdfPbkdf2Sha512;
    std::uint32_t kdfIterations = 0;
    Salt salt{};
    FileId fileId{};

    // A header for a new file: fresh salt and file id.
    static VaultHeader fresh(std::uint32_t kdfIterations);
    // The same key derivation (salt, iterations) under a fresh file id.
    VaultHeader withFreshFileId() const;

    enum class Check { Valid, NotAVault, Damaged, NewerFormat };
    // Classifies the first bytes of a file (all of them when it is shorter than a header).
    static Check check(std::span<const std::uint8_t> bytes);
    // Only for bytes that check() found Valid.
    static VaultHeader parse(std::span<const std::uint8_t> bytes);

    // The full header, its keyed MAC made with macKey (32 bytes) and the checksum over everything.
    HeaderBytes encode(std::span<const std::uint8_t> macKey) const;
    // True when bytes carry a MAC that macKey made.
    static bool macMatches(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> macKey);
};

} // namespace rr::veildb

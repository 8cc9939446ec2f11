/*
 * Builds, classifies and reads the 4096-byte plaintext block that stands before a vault's pages.
 * Bytes from a file go through check first, which needs no key; parse then picks out the fields
 * without testing them, and macMatches tells whether a key belongs to them. encode goes the other
 * way: it fills in the fields, then the MAC, then the checksum, each computed over what stands
 * before it.
 */
#include "frameworks/VeilDB/VaultHeader.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace rr::veildb {

namespace {
// Layout, little-endian. The checksum and the zero tail keep their places in every version.
constexpr std::uint8_t kMagic[8] = {'R', 'R', 'V', 'E', 'I', 'L', 'D', 'B'};
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kKdfAt = 12;
constexpr std::size_t kIterationsAt = 16;
constexpr std::size_t kPageSizeAt = 20;
constexpr std::size_t kReserveAt = 24;
constexpr std::size_t kSaltAt = 28;
constexpr std::size_t kFileIdAt = kSaltAt + kSaltSize;
// The fields end at 28 + 16 + 16 = 60. From there to the MAC at 4032 the bytes must be zero in
// this version; the checksum follows at 4064 and the zero tail fills 4080 to 4095.
constexpr std::size_t kFieldsEnd = kFileIdAt + kFileIdSize;
constexpr std::size_t kMacAt = 4032;
constexpr std::size_t kChecksumAt = kMacAt + kHeaderMacSize;
constexpr std::size_t kChecksumSize = 16;
constexpr std::size_t kTailAt = kChecksumAt + kChecksumSize;

std::uint32_t get32(const std::uint8_t* at)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not
    // fit after << 24.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

bool allZero(const std::uint8_t* from, const std::uint8_t* to)
{
    return std::all_of(from, to, [](std::uint8_t b) { return b == 0; });
}

// Takes no key, so damage can be found without a password. It covers the MAC too and stops just
// before its own place.
void checksum(const std::uint8_t* header, std::uint8_t* out)
{
    crypto_generichash(out, kChecksumSize, header, kChecksumAt, nullptr, 0);
}

void mac(const std::uint8_t* header, std::span<const std::uint8_t> key, std::uint8_t* out)
{
    crypto_generichash(out, kHeaderMacSize, header, kMacAt, key.data(), key.size());
}
} // namespace

VaultHeader VaultHeader::fresh(std::uint32_t kdfIterations)
{
    VaultHeader header;
    header.kdfIterations = kdfIterations;
    randombytes_buf(header.salt.data(), header.salt.size());
    randombytes_buf(header.fileId.data(), header.fileId.size());
    return header;
}

VaultHeader VaultHeader::withFreshFileId() const
{
    VaultHeader header = *this;
    randombytes_buf(header.fileId.data(), header.fileId.size());
    return header;
}

VaultHeader::Check VaultHeader::check(std::span<const std::uint8_t> bytes)
{
    // An empty file, or one cut short inside the magic, is taken for a vault that lost its
    // content: opening it must never look like an empty vault, and "damaged" sends the user
    // to the backups.
    const std::size_t magicBytes = std::min(bytes.size(), sizeof kMagic);
    // Three bytes "RRV" pass here and end as Damaged at the size test, while "abc" is NotAVault.
    if (magicBytes > 0 && std::memcmp(bytes.data(), kMagic, magicBytes) != 0)
        return Check::NotAVault;
    if (bytes.size() < kHeaderSize)
        return Check::Damaged;
    const std::uint8_t* h = bytes.data();
    std::uint8_t sum[kChecksumSize];
    checksum(h, sum);
    // The version is read only once the checksum holds, so a flipped bit in it gives Damaged and
    // not NewerFormat. The tail lies behind the checksum, which does not cover it, and so needs
    // its own test.
    if (sodium_memcmp(sum, h + kChecksumAt, kChecksumSize) != 0 || !allZero(h + kTailAt, h + kHeaderSize))
        return Check::Damaged;
    const std::uint32_t version = get32(h + kVersionAt);
    if (version == 0)
        return Check::Damaged;
    if (version > kFormatVersion)
        return Check::NewerFormat;
    const std::uint32_t iterations = get32(h + kIterationsAt);
    // These rules belong to the current layout, so a newer version has to return before them. The
    // upper bound also keeps the count within the int that the key derivation casts it to.
    if (get32(h + kKdfAt) != kKdfPbkdf2Sha512 || iterations < kMinKdfIterations ||
        iterations > kMaxKdfIterations || get32(h + kPageSizeAt) != kPageSize ||
        get32(h + kReserveAt) != kReserveSize || !allZero(h + kFieldsEnd, h + kMacAt))
        return Check::Damaged;
    return Check::Valid;
}

VaultHeader VaultHeader::parse(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* h = bytes.data();
    VaultHeader header;
    header.formatVersion = get32(h + kVersionAt);
    header.kdf = get32(h + kKdfAt);
    header.kdfIterations = get32(h + kIterationsAt);
    std::memcpy(header.salt.data(), h + kSaltAt, kSaltSize);
    std::memcpy(header.fileId.data(), h + kFileIdAt, kFileIdSize);
    return header;
}

HeaderBytes VaultHeader::encode(std::span<const std::uint8_t> macKey) const
{
    HeaderBytes bytes{};
    std::uint8_t* h = bytes.data();
    std::memcpy(h, kMagic, sizeof kMagic);
    putLittleEndian32(h + kVersionAt, formatVersion);
    putLittleEndian32(h + kKdfAt, kdf);
    putLittleEndian32(h + kIterationsAt, kdfIterations);
    putLittleEndian32(h + kPageSizeAt, kPageSize);
    putLittleEndian32(h + kReserveAt, kReserveSize);
    std::memcpy(h + kSaltAt, salt.data(), kSaltSize);
    std::memcpy(h + kFileIdAt, fileId.data(), kFileIdSize);
    // The MAC must be in place before the checksum, which covers it. The gap and the tail keep the
    // zeros from the initialisation, as check demands.
    mac(h, macKey, h + kMacAt);
    checksum(h, h + kChecksumAt);
    return bytes;
}

bool VaultHeader::macMatches(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> macKey)
{
    if (bytes.size() < kHeaderSize)
        return false;
    std::uint8_t expected[kHeaderMacSize];
    mac(bytes.data(), macKey, expected);
    return crypto_verify_32(expected, bytes.data() + kMacAt) == 0;
}

} // namespace rr::veildb

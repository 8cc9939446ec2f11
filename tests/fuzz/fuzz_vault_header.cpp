// libFuzzer target for the vault header: classifying any bytes must never crash or read past them,
// and a header found valid must survive decoding and encoding unchanged. The harness repairs the
// checksum, which random bytes would almost never match, so the fields behind it get explored.
#include "frameworks/VeilDB/VaultHeader.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using rr::veildb::kHeaderSize;
using rr::veildb::VaultHeader;

constexpr std::size_t kChecksumAt = 4064;
constexpr std::size_t kChecksumSize = 16;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void classify(const std::vector<std::uint8_t>& bytes)
{
    const VaultHeader::Check result = VaultHeader::check(bytes);
    if (result != VaultHeader::Check::Valid)
        return;
    check(bytes.size() >= kHeaderSize);
    const VaultHeader header = VaultHeader::parse(bytes);
    const std::uint8_t macKey[32] = {1, 2, 3};
    const auto encoded = header.encode(macKey);
    check(VaultHeader::check(encoded) == VaultHeader::Check::Valid);
    check(VaultHeader::macMatches(encoded, macKey));
    const VaultHeader again = VaultHeader::parse(encoded);
    check(again.formatVersion == header.formatVersion && again.kdf == header.kdf &&
          again.kdfIterations == header.kdfIterations && again.salt == header.salt &&
          again.fileId == header.fileId);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return sodium_init() < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    classify(bytes);
    if (bytes.size() >= kHeaderSize) {
        crypto_generichash(bytes.data() + kChecksumAt, kChecksumSize, bytes.data(), kChecksumAt, nullptr, 0);
        classify(bytes);
    }
    return 0;
}

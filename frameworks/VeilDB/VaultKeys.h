#pragma once

#include "frameworks/VeilDB/VaultHeader.h"
#include "platform/foundation/SecureBytes.h"

#include <array>
#include <cstdint>
#include <memory>

namespace rr::veildb {

// Nonces for one open file: a random prefix drawn once and a counter, so that sealing a page
// needs no system call. 128 random bits keep two processes writing one vault apart.
class NonceSequence {
  public:
    NonceSequence();
    void next(std::uint8_t* nonce);

  private:
    std::array<std::uint8_t, 16> m_prefix{};
    std::uint64_t m_counter = 0;
};

// The keys of one vault file, in guarded memory, with the header they belong to.
// Page and journal images are sealed with XChaCha20-Poly1305; the nonce and tag take the
// page's 40 reserved bytes, and the associated data binds each image to its file and page.
class VaultKeys {
  public:
    // PBKDF2-HMAC-SHA512 over the password with the header's salt and iteration count.
    static std::shared_ptr<const VaultKeys> derive(const SecureString& password, const VaultHeader& header);
    // The same master key under another header with the same salt and iterations (a copy of
    // the vault under a fresh file id keeps its password without running the KDF again).
    std::shared_ptr<const VaultKeys> withHeader(const VaultHeader& header) const;

    const VaultHeader& header() const { return m_header; }
    const HeaderBytes& headerBytes() const { return m_headerBytes; }
    // True when bytes (a file's first 4096) carry a MAC under this master key.
    bool unlocks(std::span<const std::uint8_t> bytes) const;

    // plain and sealed are kPageSize bytes; they may be the same buffer.
    void sealPage(const std::uint8_t* plain, std::uint8_t* sealed, std::uint32_t pageNumber,
                  NonceSequence& nonces) const;
    bool openPage(const std::uint8_t* sealed, std::uint8_t* plain, std::uint32_t pageNumber) const;

    // Journal images also carry the journal segment's random nonce and the record's checksum.
    struct JournalRecord {
        std::uint32_t pageNumber;
        std::uint32_t segmentNonce;
        std::uint32_t checksum;
    };
    void sealJournalImage(const std::uint8_t* plain, std::uint8_t* sealed, const JournalRecord& record,
                          NonceSequence& nonces) const;
    bool openJournalImage(const std::uint8_t* sealed, std::uint8_t* plain, const JournalRecord& record) const;

    VaultKeys(const VaultKeys&) = delete;
    VaultKeys& operator=(const VaultKeys&) = delete;

  private:
    VaultKeys(SecureBytes master, const VaultHeader& header);

    SecureBytes m_master;
    SecureBytes m_subkeys; // page, journal and header keys, 32 bytes each
    VaultHeader m_header;
    HeaderBytes m_headerBytes;
};

} // namespace rr::veildb

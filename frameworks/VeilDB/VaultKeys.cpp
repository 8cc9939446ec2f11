/*
 * Turns a password into the keys of one vault file and seals or opens 4096-byte images with them.
 * The slow derivation yields a master key, the constructor splits it into three subkeys, and the
 * header subkey signs the encoded header, which is how unlocks later recognises the right
 * password. Pages and journal images share one seal and one open routine and differ only in subkey
 * and associated data. A VaultKeys object is handed out as const; what changes with each sealing
 * is the caller's NonceSequence.
 */
#include "frameworks/VeilDB/VaultKeys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace rr::veildb {

namespace {
constexpr std::size_t kKeySize = 32;
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "RRVEILDB";
// An id also gives the subkey's slot: JournalKey, 2, takes bytes 32 to 63 of m_subkeys. Changing
// an id or the context changes the derived keys, and existing vaults would no longer open.
enum Subkey : std::uint64_t { PageKey = 1, JournalKey = 2, HeaderKey = 3 };

struct AssociatedData {
    // A page uses 20 bytes, the file id and its number; a journal image uses all 28.
    std::uint8_t bytes[kFileIdSize + 12];
    std::size_t size;
};

AssociatedData pageData(const FileId& fileId, std::uint32_t pageNumber)
{
    AssociatedData ad{};
    std::memcpy(ad.bytes, fileId.data(), kFileIdSize);
    putLittleEndian32(ad.bytes + kFileIdSize, pageNumber);
    ad.size = kFileIdSize + 4;
    return ad;
}

AssociatedData journalData(const FileId& fileId, const VaultKeys::JournalRecord& record)
{
    AssociatedData ad = pageData(fileId, record.pageNumber);
    putLittleEndian32(ad.bytes + kFileIdSize + 4, record.segmentNonce);
    putLittleEndian32(ad.bytes + kFileIdSize + 8, record.checksum);
    ad.size = kFileIdSize + 12;
    return ad;
}

// The payload ends at 4056, the nonce fills the next 24 bytes and the tag the last 16 from 4080.
// Whatever plain holds in those 40 bytes is not kept. Sealing in place works because the nonce
// overwrites only reserved bytes before the payload is encrypted.
void seal(const std::uint8_t* plain, std::uint8_t* sealed, const AssociatedData& ad, const std::uint8_t* key,
          NonceSequence& nonces)
{
    std::uint8_t* nonce = sealed + kPagePayload;
    std::uint8_t* tag = nonce + kNonceSize;
    nonces.next(nonce);
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(sealed, tag, nullptr, plain, kPagePayload, ad.bytes,
                                                        ad.size, nullptr, nonce, key);
}

bool open(const std::uint8_t* sealed, std::uint8_t* plain, const AssociatedData& ad, const std::uint8_t* key)
{
    // Nonce and tag are copied first: plain may be the same buffer as sealed.
    std::uint8_t reserve[kReserveSize];
    std::memcpy(reserve, sealed + kPagePayload, kReserveSize);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(plain, nullptr, sealed, kPagePayload,
                                                            reserve + kNonceSize, ad.bytes, ad.size, reserve,
                                                            key) != 0) {
        // A failed image leaves only zeros in plain; when opened in place, the sealed bytes are
        // gone as well.
        sodium_memzero(plain, kPageSize);
        return false;
    }
    // SQLite never reads the reserved bytes; handing back nonce and tag keeps reads repeatable.
    std::memcpy(plain + kPagePayload, reserve, kReserveSize);
    return true;
}
} // namespace

NonceSequence::NonceSequence()
{
    randombytes_buf(m_prefix.data(), m_prefix.size());
}

// The 16-byte prefix and the 8-byte little-endian counter make up the 24-byte nonce. No nonce may
// repeat under one key, and the counter is not synchronised, so two threads must not call this on
// one sequence at once.
void NonceSequence::next(std::uint8_t* nonce)
{
    std::memcpy(nonce, m_prefix.data(), m_prefix.size());
    const std::uint64_t counter = m_counter++;
    for (int i = 0; i < 8; ++i)
        nonce[m_prefix.size() + i] = static_cast<std::uint8_t>(counter >> (8 * i));
}

VaultKeys::VaultKeys(SecureBytes master, const VaultHeader& header)
    : m_master(std::move(master)), m_subkeys(3 * kKeySize), m_header(header)
{
    for (std::uint64_t id : {PageKey, JournalKey, HeaderKey})
        crypto_kdf_derive_from_key(m_subkeys.data() + (id - 1) * kKeySize, kKeySize, id, kKdfContext,
                                   m_master.data());
    // Needs the header subkey, so it has to follow the loop above.
    m_headerBytes = m_header.encode({m_subkeys.data() + (HeaderKey - 1) * kKeySize, kKeySize});
}

// A wrong password is no error here: it simply gives other keys, which unlocks then turns down.
std::shared_ptr<const VaultKeys> VaultKeys::derive(const SecureString& password, const VaultHeader& header)
{
    SecureBytes master(kKeySize);
    const char* utf8 = password.isEmpty() ? "" : password.utf8();
    if (PKCS5_PBKDF2_HMAC(utf8, static_cast<int>(password.size()), header.salt.data(),
                          static_cast<int>(header.salt.size()), static_cast<int>(header.kdfIterations),
                          EVP_sha512(), static_cast<int>(kKeySize), master.data()) != 1) {
        OPENSSL_thread_stop();
        throw std::bad_alloc(); // OpenSSL fails here only when it cannot allocate
    }
    // Derivations run on pool threads, which outlive OpenSSL's clean-up at exit: the state
    // OpenSSL keeps for this thread is released now (it is made again when next needed).
    OPENSSL_thread_stop();
    return std::shared_ptr<const VaultKeys>(new VaultKeys(std::move(master), header));
}

std::shared_ptr<const VaultKeys> VaultKeys::withHeader(const VaultHeader& header) const
{
    // The master key depends on salt and iterations, so it cannot serve a header that differs in
    // either. With both equal the subkeys stay the same, yet a new file id still keeps pages of
    // one file from opening under the other.
    if (header.salt != m_header.salt || header.kdfIterations != m_header.kdfIterations)
        throw std::logic_error("a header with another key derivation needs the password");
    return std::shared_ptr<const VaultKeys>(new VaultKeys(m_master, header));
}

// Tests the MAC alone; the header in bytes may differ from m_header. Fewer than 4096 bytes give
// false.
bool VaultKeys::unlocks(std::span<const std::uint8_t> bytes) const
{
    return VaultHeader::macMatches(bytes, {m_subkeys.data() + (HeaderKey - 1) * kKeySize, kKeySize});
}

// Page numbers start at 1, so the page at database offset 8192 is number 3. Opening it under
// another number fails.
void VaultKeys::sealPage(const std::uint8_t* plain, std::uint8_t* sealed, std::uint32_t pageNumber,
                         NonceSequence& nonces) const
{
    seal(plain, sealed, pageData(m_header.fileId, pageNumber), m_subkeys.data() + (PageKey - 1) * kKeySize,
         nonces);
}

bool VaultKeys::openPage(const std::uint8_t* sealed, std::uint8_t* plain, std::uint32_t pageNumber) const
{
    return open(sealed, plain, pageData(m_header.fileId, pageNumber),
                m_subkeys.data() + (PageKey - 1) * kKeySize);
}

// With its own subkey, a journal image cannot pass for a database page, nor a page for a journal
// image.
void VaultKeys::sealJournalImage(const std::uint8_t* plain, std::uint8_t* sealed, const JournalRecord& record,
                                 NonceSequence& nonces) const
{
    seal(plain, sealed, journalData(m_header.fileId, record), m_subkeys.data() + (JournalKey - 1) * kKeySize,
         nonces);
}

bool VaultKeys::openJournalImage(const std::uint8_t* sealed, std::uint8_t* plain,
                                 const JournalRecord& record) const
{
    return open(sealed, plain, journalData(m_header.fileId, record),
                m_subkeys.data() + (JournalKey - 1) * kKeySize);
}

} // namespace rr::veildb

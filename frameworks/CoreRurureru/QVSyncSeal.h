#pragma once

#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace rr {

// What the sync engine writes to a remote is sealed under the sync key: XChaCha20-Poly1305 in
// chunks (libsodium's secretstream), the first chunk bound to the file's kind, the remote's
// generation and the file's name, so that a renamed, replayed or altered file does not open.
namespace QVSyncSeal {

constexpr std::size_t kSyncKeyBytes = 32;
constexpr int kGenerationBytes = 16;

enum class Subkey : std::uint64_t { Sealing = 1, KeyCheck = 2, Handshake = 3 };
enum class FileKind : std::uint8_t { Changeset = 1, Metadata = 2 };

// A subkey of the sync key (BLAKE2b key derivation); the sync key itself never leaves the vault.
SecureBytes deriveSubkey(const SecureBytes& syncKey, Subkey subkey);

// A new generation: a big-endian counter (which generation replaced which) and 8 random bytes.
QByteArray newGeneration(quint64 counter);
quint64 generationCounter(const QByteArray& generation);

QByteArray seal(const SecureBytes& syncKey, FileKind kind, const QByteArray& generation,
                const QString& fileName, const QByteArray& plain);
// The generation the file claims (bound by the seal): what to check before opening it.
std::optional<QByteArray> sealedGeneration(const QByteArray& sealed);
// Nothing when the file was altered, truncated, renamed, is of another kind or generation, or
// was sealed with another key.
std::optional<QByteArray> unseal(const SecureBytes& syncKey, FileKind kind, const QByteArray& generation,
                                 const QString& fileName, const QByteArray& sealed);

// A tag that shows, without opening anything, whether a remote was made with this sync key.
QByteArray keyCheck(const SecureBytes& syncKey, const QByteArray& generation);

} // namespace QVSyncSeal

} // namespace rr

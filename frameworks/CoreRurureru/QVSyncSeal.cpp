/*
 * Turns plain bytes into a sealed file and back, with separate subkeys derived from the sync key
 * for sealing and for the key check. A sealed file is a fixed header (magic, kind, generation),
 * the secretstream header, then chunks that each follow their own four-byte length. unseal() walks
 * the same layout, so a change to the order or size of a field must be made on both sides. Failure
 * shows as an empty result or nullopt, and no partial plaintext is handed out.
 */
#include "frameworks/CoreRurureru/QVSyncSeal.h"

#include <QtEndian>
#include <sodium.h>

namespace rr::QVSyncSeal {

namespace {
const char kContext[crypto_kdf_CONTEXTBYTES + 1] = "RRSYNC01";
const QByteArray kMagic = QByteArrayLiteral("RRS1");
constexpr int kChunkBytes = 64 * 1024;
// Magic 4, kind 1 and generation 16 make 21 bytes; the secretstream header starts at that offset.
constexpr int kHeaderBytes = 4 + 1 + kGenerationBytes;

QByteArray associatedData(FileKind kind, const QByteArray& generation, const QString& fileName)
{
    // Kind takes one byte and generation has a fixed size in seal(), so the name is whatever
    // follows and the fields cannot run into each other.
    QByteArray ad;
    ad.append(char(kind));
    ad.append(generation);
    ad.append(fileName.toUtf8());
    return ad;
}
} // namespace

SecureBytes deriveSubkey(const SecureBytes& syncKey, Subkey subkey)
{
    SecureBytes out(crypto_kdf_KEYBYTES);
    // The length is checked first because the derivation reads a full crypto_kdf_KEYBYTES from the
    // key pointer, whatever its real size.
    if (syncKey.size() != crypto_kdf_KEYBYTES ||
        crypto_kdf_derive_from_key(out.data(), out.size(), std::uint64_t(subkey), kContext, syncKey.data()) !=
            0)
        return {};
    return out;
}

QByteArray newGeneration(quint64 counter)
{
    QByteArray generation(kGenerationBytes, '\0');
    // The counter fills bytes 0 to 7 and the random part bytes 8 to 15, so two generations made
    // with the same counter still differ.
    qToBigEndian(counter, generation.data());
    randombytes_buf(generation.data() + 8, kGenerationBytes - 8);
    return generation;
}

quint64 generationCounter(const QByteArray& generation)
{
    // A generation of the wrong size, such as the empty one of a remote never synced with, counts
    // as 0.
    return generation.size() == kGenerationBytes ? qFromBigEndian<quint64>(generation.constData()) : 0;
}

QByteArray seal(const SecureBytes& syncKey, FileKind kind, const QByteArray& generation,
                const QString& fileName, const QByteArray& plain)
{
    const SecureBytes key = deriveSubkey(syncKey, Subkey::Sealing);
    if (key.isEmpty() || generation.size() != kGenerationBytes)
        return {};
    QByteArray out = kMagic;
    out.append(char(kind));
    out.append(generation);
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key.data());
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    const QByteArray ad = associatedData(kind, generation, fileName);
    qsizetype offset = 0;
    bool first = true;
    // The body runs at least once, so empty input still produces one chunk with the final tag,
    // which unseal() needs in order to finish.
    do {
        // For 150000 bytes the chunks hold 65536, 65536 and 18928 bytes; each grows by the 17
        // bytes of ABYTES when sealed, so the stored lengths are 65553, 65553 and 18945.
        const qsizetype length = std::min<qsizetype>(kChunkBytes, plain.size() - offset);
        const bool last = offset + length >= plain.size();
        QByteArray chunk(length + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), '\0');
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char*>(chunk.data()), &written,
            reinterpret_cast<const unsigned char*>(plain.constData() + offset), std::size_t(length),
            first ? reinterpret_cast<const unsigned char*>(ad.constData()) : nullptr,
            first ? std::size_t(ad.size()) : 0, last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        char size[4];
        qToBigEndian(quint32(written), size);
        out.append(size, 4);
        out.append(chunk.constData(), qsizetype(written));
        offset += length;
        first = false;
    } while (offset < plain.size());
    sodium_memzero(&state, sizeof state);
    return out;
}

std::optional<QByteArray> sealedGeneration(const QByteArray& sealed)
{
    // Only the size and the magic are tested here; the returned generation is a claim until
    // unseal() has accepted the file.
    if (sealed.size() < kHeaderBytes || !sealed.startsWith(kMagic))
        return std::nullopt;
    return sealed.mid(5, kGenerationBytes);
}

std::optional<QByteArray> unseal(const SecureBytes& syncKey, FileKind kind, const QByteArray& generation,
                                 const QString& fileName, const QByteArray& sealed)
{
    const SecureBytes key = deriveSubkey(syncKey, Subkey::Sealing);
    constexpr qsizetype kStreamHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
    // These checks refuse a mismatch before any decryption, and the size test makes the fixed
    // offsets read below valid.
    if (key.isEmpty() || sealed.size() < kHeaderBytes + kStreamHeader || !sealed.startsWith(kMagic) ||
        quint8(sealed.at(4)) != quint8(kind) || sealed.mid(5, kGenerationBytes) != generation)
        return std::nullopt;
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &state, reinterpret_cast<const unsigned char*>(sealed.constData() + kHeaderBytes), key.data()) !=
        0)
        return std::nullopt;
    const QByteArray ad = associatedData(kind, generation, fileName);
    QByteArray plain;
    qsizetype offset = kHeaderBytes + kStreamHeader;
    bool first = true;
    bool final = false;
    while (!final) {
        if (sealed.size() - offset < 4)
            return std::nullopt; // truncated: the final chunk never came
        const quint32 length = qFromBigEndian<quint32>(sealed.constData() + offset);
        offset += 4;
        // The lower bound keeps the subtraction below from wrapping, the upper one limits the
        // allocation to what seal() can write, and the last test keeps the read inside the file.
        if (length < crypto_secretstream_xchacha20poly1305_ABYTES ||
            length > kChunkBytes + crypto_secretstream_xchacha20poly1305_ABYTES ||
            sealed.size() - offset < length)
            return std::nullopt;
        QByteArray chunk(qsizetype(length - crypto_secretstream_xchacha20poly1305_ABYTES), '\0');
        unsigned long long read = 0;
        unsigned char tag = 0;
        // The stream state advances with each chunk, so chunks must be pulled in the order they
        // were pushed; a swapped or missing one fails here. The associated data goes with the
        // first chunk only, as in seal().
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state, reinterpret_cast<unsigned char*>(chunk.data()), &read, &tag,
                reinterpret_cast<const unsigned char*>(sealed.constData() + offset), length,
                first ? reinterpret_cast<const unsigned char*>(ad.constData()) : nullptr,
                first ? std::size_t(ad.size()) : 0) != 0)
            return std::nullopt;
        plain.append(chunk.constData(), qsizetype(read));
        offset += length;
        first = false;
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    }
    sodium_memzero(&state, sizeof state);
    if (offset != sealed.size())
        return std::nullopt; // bytes appended after the end
    return plain;
}

QByteArray keyCheck(const SecureBytes& syncKey, const QByteArray& generation)
{
    const SecureBytes key = deriveSubkey(syncKey, Subkey::KeyCheck);
    if (key.isEmpty())
        return {};
    QByteArray tag(crypto_generichash_BYTES, '\0');
    // A keyed hash of the generation: the same key and generation give the same tag, so tags can
    // be compared without the key being shown.
    crypto_generichash(reinterpret_cast<unsigned char*>(tag.data()), std::size_t(tag.size()),
                       reinterpret_cast<const unsigned char*>(generation.constData()),
                       std::size_t(generation.size()), key.data(), key.size());
    return tag;
}

} // namespace rr::QVSyncSeal

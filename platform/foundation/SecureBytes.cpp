/*
 * Keeps secrets in memory obtained from libsodium and compares, copies and wipes them. The
 * constructors that take a size go through allocate(), which prepares the library first, and
 * clear() is the single place where memory is released. SecureString builds on SecureBytes and
 * adds a terminating zero that its size leaves out.
 */
#include "platform/foundation/SecureBytes.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace rr {

namespace {
struct SodiumInit {
    SodiumInit()
    {
        if (sodium_init() < 0)
            std::abort();
    }
};
void ensureSodium()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static SodiumInit init;
}
} // namespace

void SecureBytes::allocate(std::size_t size)
{
    ensureSodium();
    m_size = size;
    // Zero bytes are held as a null pointer, so other methods test the size before touching the
    // data.
    if (size == 0) {
        m_data = nullptr;
        return;
    }
    m_data = static_cast<std::uint8_t*>(sodium_malloc(size));
    if (!m_data)
        throw std::bad_alloc();
    // sodium_malloc() does not return zeroed memory, and fromUtf8() relies on the zero fill for
    // its terminator.
    std::memset(m_data, 0, size);
}

SecureBytes::SecureBytes(std::size_t size)
{
    allocate(size);
}

SecureBytes::SecureBytes(const void* data, std::size_t size)
{
    allocate(size);
    if (size)
        std::memcpy(m_data, data, size);
}

SecureBytes SecureBytes::random(std::size_t size)
{
    SecureBytes bytes(size);
    if (size)
        randombytes_buf(bytes.m_data, size);
    return bytes;
}

SecureBytes SecureBytes::takeFrom(QByteArray& bytes)
{
    SecureBytes result(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    wipe(bytes);
    return result;
}

SecureBytes::SecureBytes(const SecureBytes& other) : SecureBytes(other.m_data, other.m_size) {}

SecureBytes& SecureBytes::operator=(const SecureBytes& other)
{
    if (this != &other) {
        // The copy is made first, so if the allocation throws, the old contents are still there.
        SecureBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    // Emptying the source leaves one owner; otherwise both destructors would free the same block.
    other.m_data = nullptr;
    other.m_size = 0;
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

SecureBytes::~SecureBytes()
{
    clear();
}

void SecureBytes::clear()
{
    if (m_data)
        sodium_free(m_data); // wipes before freeing
    m_data = nullptr;
    m_size = 0;
}

bool SecureBytes::equals(const SecureBytes& other) const
{
    // Only the contents are compared in constant time; a difference in length shows at once.
    if (m_size != other.m_size)
        return false;
    if (m_size == 0)
        return true;
    return sodium_memcmp(m_data, other.m_data, m_size) == 0;
}

SecureString SecureString::fromUtf8(std::string_view utf8)
{
    SecureString s;
    s.m_bytes = SecureBytes(utf8.size() + 1);
    if (!utf8.empty())
        std::memcpy(s.m_bytes.data(), utf8.data(), utf8.size());
    return s;
}

SecureString SecureString::fromQString(const QString& text)
{
    // This intermediate copy holds the secret in ordinary memory, so it is wiped before returning.
    QByteArray utf8 = text.toUtf8();
    SecureString s = fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    wipe(utf8);
    return s;
}

QString SecureString::toQStringUnsafe() const
{
    return QString::fromUtf8(utf8(), static_cast<qsizetype>(size()));
}

bool SecureString::equals(const SecureString& other) const
{
    if (size() != other.size())
        return false;
    // A default-constructed string has no buffer and fromUtf8("") has one byte; both count as
    // empty and equal.
    if (size() == 0)
        return true;
    return sodium_memcmp(m_bytes.data(), other.m_bytes.data(), size()) == 0;
}

// A shared buffer belongs to other copies too; only the sole owner may overwrite it.
void wipe(QString& text)
{
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

} // namespace rr

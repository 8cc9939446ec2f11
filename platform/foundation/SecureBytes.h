#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rr {

// Bytes in libsodium guarded memory (locked, guard pages, wiped on release).
// Deliberately no implicit conversion to QString or QByteArray, and no streaming operator,
// so a secret cannot end up in a log line by accident.
class SecureBytes {
  public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size); // zero-filled
    SecureBytes(const void* data, std::size_t size);
    static SecureBytes random(std::size_t size);
    // Copies raw bytes and wipes the source buffer.
    static SecureBytes takeFrom(QByteArray& bytes);

    SecureBytes(const SecureBytes& other);
    SecureBytes& operator=(const SecureBytes& other);
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    ~SecureBytes();

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    std::span<const std::uint8_t> span() const { return {m_data, m_size}; }
    std::span<std::uint8_t> span() { return {m_data, m_size}; }

    // Constant-time comparison.
    bool equals(const SecureBytes& other) const;
    void clear();

  private:
    void allocate(std::size_t size);
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// UTF-8 text in guarded memory: master passwords and other secrets typed by the user.
class SecureString {
  public:
    SecureString() = default;
    static SecureString fromUtf8(std::string_view utf8);
    // The QString copy handed in by a widget cannot be wiped by us, but its
    // buffer is overwritten when this is the last reference.
    static SecureString fromQString(const QString& text);

    const char* utf8() const { return reinterpret_cast<const char*>(m_bytes.data()); }
    std::size_t size() const { return m_bytes.isEmpty() ? 0 : m_bytes.size() - 1; }
    bool isEmpty() const { return size() == 0; }
    std::span<const std::uint8_t> bytes() const { return {m_bytes.data(), size()}; }

    // An explicit, visible conversion for the few places that must hand text to a widget.
    QString toQStringUnsafe() const;

    bool equals(const SecureString& other) const;
    bool operator==(const SecureString& other) const { return equals(other); }
    void clear() { m_bytes.clear(); }

  private:
    SecureBytes m_bytes; // UTF-8 plus a terminating zero
};

// Overwrites a QString's buffer in place when it is not shared.
void wipe(QString& text);
void wipe(QByteArray& bytes);

} // namespace rr

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace rr::csv {

// Where the reader's bytes come from: a file, or memory for tests and fuzzing.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to capacity bytes; 0 at the end or on failure (then failed() is true).
    virtual size_t read(uint8_t* buffer, size_t capacity) = 0;
    virtual bool failed() const { return false; }
    // Failed because the path names a FIFO, a device or a folder.
    virtual bool notRegularFile() const { return false; }
};

class MemoryByteSource : public ByteSource {
  public:
    MemoryByteSource(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    size_t read(uint8_t* buffer, size_t capacity) override;

  private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
};

class FileByteSource : public ByteSource {
  public:
    explicit FileByteSource(const std::string& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    size_t read(uint8_t* buffer, size_t capacity) override;
    bool failed() const override { return m_failed; }
    bool notRegularFile() const override { return m_notRegularFile; }

  private:
    std::FILE* m_file;
    bool m_failed = false;
    bool m_notRegularFile = false;
};

} // namespace rr::csv

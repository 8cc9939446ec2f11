#include "importexport/csv/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr::csv {

size_t MemoryByteSource::read(uint8_t* buffer, size_t capacity)
{
    const size_t count = std::min(capacity, m_length - m_position);
    if (count > 0)
        std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return count;
}

FileByteSource::FileByteSource(const std::string& path) : m_file(nullptr)
{
    // Opened without blocking and checked before the first read: a FIFO or a device would
    // otherwise block here (or never end), and with it the operation queue.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode))
        m_notRegularFile = true;
    else if (descriptor >= 0 && ::fcntl(descriptor, F_SETFL, 0) == 0)
        m_file = ::fdopen(descriptor, "rb");
    if (!m_file && descriptor >= 0)
        ::close(descriptor);
    m_failed = m_file == nullptr;
}

FileByteSource::~FileByteSource()
{
    if (m_file)
        std::fclose(m_file);
}

size_t FileByteSource::read(uint8_t* buffer, size_t capacity)
{
    if (!m_file)
        return 0;
    const size_t count = std::fread(buffer, 1, capacity, m_file);
    if (count == 0 && std::ferror(m_file))
        m_failed = true;
    return count;
}

} // namespace rr::csv

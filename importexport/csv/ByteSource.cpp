#include "importexport/csv/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace rr::csv {

size_t MemoryByteSource::read(uint8_t* buffer, size_t capacity)
{
    const size_t count = std::min(capacity, m_length - m_position);
    if (count > 0)
        std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return count;
}

FileByteSource::FileByteSource(const std::string& path) : m_file(std::fopen(path.c_str(), "rbe"))
{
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

#pragma once

#include "frameworks/VeilDB/VaultHeader.h"
#include "frameworks/VeilDB/VeilDatabase.h"

#include <QString>
#include <string>

namespace rr::veildb {

// The exception for a vault that cannot be opened, with a text for the user.
[[noreturn]] void throwOpenFailure(OpenFailure failure, const QString& path, const QString& reason = {});

struct HeaderRead {
    HeaderBytes bytes{};
    VaultHeader header;
};
// The header of the file at path; throws the open failure when it is not a readable vault.
HeaderRead readHeader(const QString& path);

// A new file (mode 0600) in the folder of target, named after it; removed again unless it was
// moved into place.
class TemporaryFile {
  public:
    TemporaryFile(const QString& target, const char* purpose);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QString& path() const { return m_path; }
    std::string nativePath() const;
    int fd() const { return m_fd; }

    void write(const void* data, std::size_t size);
    void sync();
    // Renames the file to target and syncs the folder. Without replace, an existing target
    // is an error and stays untouched.
    void moveTo(const QString& target, bool replace);

  private:
    QString m_path;
    int m_fd = -1;
};

} // namespace rr::veildb

#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QTemporaryFile;

namespace rr {

// An export file written line by line: the text goes to a private temporary file (mode 0600)
// beside the target, which replaces the target only once it is complete and on disk. Until
// commit() nothing is at the target path, and a failed export leaves no partial file.
class ExportFile {
  public:
    explicit ExportFile(QString path); // throws when the folder cannot take a file
    ~ExportFile();                     // removes the temporary file unless committed
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    void write(const QByteArray& bytes); // throws on a write error
    void commit();                       // throws; the target is then replaced whole

  private:
    QString m_path;
    std::unique_ptr<QTemporaryFile> m_file;
};

} // namespace rr

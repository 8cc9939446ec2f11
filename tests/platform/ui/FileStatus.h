/*
 * Gives tests a path's raw stat data and its permission bits, all zero when stat() fails.
 */
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace rr::test {

inline struct stat statusOf(const QString& path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

inline mode_t modeOf(const QString& path)
{
    return statusOf(path).st_mode & 0777;
}

} // namespace rr::test

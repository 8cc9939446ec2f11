#pragma once

#include <QString>
#include <functional>

namespace rr {

// Plain diagnostic lines. Never pass a secret, field value, password, key or token.
void QVLog(const QString& line);
void QVLog(const char* line);

// Tests capture lines through a sink; nullptr restores standard error.
using LogSink = std::function<void(const QString&)>;
void setLogSink(LogSink sink);

} // namespace rr

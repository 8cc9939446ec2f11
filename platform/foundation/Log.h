#pragma once

#include <QString>
#include <functional>

namespace rr {

// Plain diagnostic lines. Never pass a secret, field value, password, key or token.
// Control characters in the line are escaped, so that a value written into it (a file name, a
// URL, a server's answer) can neither start a forged line nor send escape sequences to a terminal.
void QVLog(const QString& line);
void QVLog(const char* line);

// The line as QVLog writes it: C0 and C1 controls, DEL and the Unicode line and paragraph
// separators become \n, \r, \t or \xHH / \uHHHH.
QString escapedForLog(const QString& line);

// Tests capture lines through a sink; nullptr restores standard error.
using LogSink = std::function<void(const QString&)>;
void setLogSink(LogSink sink);

} // namespace rr

#pragma once

#include <QString>
#include <QStringList>

namespace rr {

// True when nothing but spaces, tabs and other Unicode space separators is left; line breaks
// are content.
bool isBlank(const QString& text);

// Quotes a cell that needs it: one holding a quote (then doubled), a comma, a line break or
// whitespace.
QString stringByEscapingForCSV(const QString& text);

// Every "|" written "\|", so that several values can share one cell; a backslash stays as is.
QString stringByEscapingInnerFieldSeparator(const QString& text);

// The values of a cell holding several, separated by "|" with "\|" a literal "|". Reading stops
// at the first empty value: "a||b" gives only "a", and "|x" nothing.
QStringList splitInnerFields(const QString& cell);

// A text read as a flag: after leading whitespace, a sign and zeros, "Y", "y", "T", "t" or a
// digit 1 to 9 means yes.
bool textBoolValue(const QString& text);

// The leading integer of a text (whitespace, sign, digits), 0 without one; saturates.
qint64 textIntegerValue(const QString& text);

} // namespace rr

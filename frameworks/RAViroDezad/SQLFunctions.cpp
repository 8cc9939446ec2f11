/*
 * Gives an SQLite connection three functions: a new key, the current time stamp and a
 * case-insensitive substring test. The test compares bytes when the searched part is ASCII and
 * builds QStrings only for other parts, which keeps the common search over many rows cheap.
 * registerSQLFunctions() must run on a connection before its SQL uses them.
 */
#include "frameworks/RAViroDezad/SQLFunctions.h"

#include "frameworks/RAViroDezad/DataModel.h"

#include <sqlite3.h>

#include <cstring>

namespace rr {

namespace {

bool isAscii(const unsigned char* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] >= 0x80)
            return false;
    return true;
}

unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// An ASCII part cannot match inside a multi-byte UTF-8 sequence (those bytes are >= 0x80),
// so the bytes can be compared directly.
bool containsAscii(const unsigned char* text, int textLength, const unsigned char* part, int partLength)
{
    // An empty part matches any text, and part[0] must not be read for it.
    if (partLength == 0)
        return true;
    const unsigned char first = foldAscii(part[0]);
    // The bound keeps text[i + j] inside the text; a part longer than the text never enters the
    // loop.
    for (int i = 0; i + partLength <= textLength; ++i) {
        if (foldAscii(text[i]) != first)
            continue;
        int j = 1;
        while (j < partLength && foldAscii(text[i + j]) == foldAscii(part[j]))
            ++j;
        if (j == partLength)
            return true;
    }
    return false;
}

void guidFunction(sqlite3_context* context, int, sqlite3_value**)
{
    const QByteArray key = DataModel::newKey().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the local array is destroyed.
    sqlite3_result_text(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

void timestampFunction(sqlite3_context* context, int, sqlite3_value**)
{
    const QByteArray now = DataModel::timestampNow().toUtf8();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

void containsFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // NULL on either side gives 0 and not SQL NULL, so NOT rr_contains(...) is true for a missing
    // value.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The text is fetched before its length because sqlite3_value_text() may convert the value,
    // and the byte count must be that of the converted UTF-8.
    const auto* text = sqlite3_value_text(arguments[0]);
    const int textLength = sqlite3_value_bytes(arguments[0]);
    const auto* part = sqlite3_value_text(arguments[1]);
    const int partLength = sqlite3_value_bytes(arguments[1]);
    // A value that is not NULL can still give a null pointer when its conversion runs out of
    // memory.
    if (!text || !part) {
        sqlite3_result_int(context, 0);
        return;
    }
    bool found;
    if (isAscii(part, partLength))
        found = containsAscii(text, textLength, part, partLength);
    else
        found = containsText(QString::fromUtf8(reinterpret_cast<const char*>(text), textLength),
                             QString::fromUtf8(reinterpret_cast<const char*>(part), partLength));
    sqlite3_result_int(context, found ? 1 : 0);
}

} // namespace

bool containsText(const QString& text, const QString& part) { return text.contains(part, Qt::CaseInsensitive); }

void registerSQLFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "rr_guid", 0, SQLITE_UTF8, nullptr, guidFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "rr_timestamp", 0, SQLITE_UTF8, nullptr, timestampFunction, nullptr, nullptr,
                               nullptr);
    // The result depends on the arguments alone, so SQLite may reuse it for equal arguments. The
    // other two functions give new values over time and must not carry this flag.
    sqlite3_create_function_v2(db, "rr_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, containsFunction,
                               nullptr, nullptr, nullptr);
}

} // namespace rr

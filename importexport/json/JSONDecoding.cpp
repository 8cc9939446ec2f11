/*
 * Reads JSON text into a tree and hands out typed values from it, with errors that tell the place
 * and the kind of problem but do not quote values. readWholeFile() loads the bytes,
 * parseDocument() builds the tree, and Object and Value pair a node with its dotted path.
 * Accessors throw DecodeError on a type mismatch, whereas the two loading functions fill a
 * LoadError, if given one, and return false or nullopt. An Object points into the tree, so the
 * tree must outlive it.
 */
#include "importexport/json/JSONDecoding.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace rr::json {

namespace {

// Gives the kind, such as string or null, and not the value, which keeps values out of error
// messages.
const char* kindName(const Document& json)
{
    return json.type_name();
}

// The tree as the library builds it, but a parse error only notes where it happened: the
// library's own message quotes the text it had just read, which may be a password.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Document> {
  public:
    explicit DocumentBuilder(Document& tree) : json_sax_dom_parser(tree, false) {}

    // Hides the base function rather than overriding a virtual one; sax_parse() reaches it because
    // it is a template on the handler's type. Returning false stops the parse.
    bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                     const nlohmann::detail::exception& /*error*/)
    {
        m_failedAt = position;
        return false;
    }

    std::optional<std::size_t> failedAt() const { return m_failedAt; }

  private:
    std::optional<std::size_t> m_failedAt;
};

// Line and column of the parser's offset, counted as the parser counts them: lines from 1,
// columns from 0, the end of the text read as one more character.
std::string placeOf(std::string_view bytes, std::size_t offset)
{
    const std::string_view read = bytes.substr(0, std::min(offset, bytes.size()));
    const std::size_t line = 1 + std::size_t(std::count(read.begin(), read.end(), '\n'));
    const std::size_t lastBreak = read.rfind('\n');
    const std::size_t column = offset - (lastBreak == std::string_view::npos ? 0 : lastBreak + 1);
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

// Throws in all cases, so callers need no return after it.
void Value::fail(const std::string& problem) const
{
    throw DecodeError((m_path.empty() ? std::string("top level") : m_path) + ": " + problem);
}

std::string Value::text() const
{
    if (!m_json->is_string())
        fail(std::string("expected a string, found ") + kindName(*m_json));
    return m_json->get_ref<const std::string&>();
}

int64_t Value::integer() const
{
    // The library counts unsigned numbers as integers too. They go to the next branch, because
    // 9223372036854775808 fits uint64_t but not int64_t.
    if (m_json->is_number_integer() && !m_json->is_number_unsigned())
        return m_json->get<int64_t>();
    if (m_json->is_number_unsigned()) {
        const uint64_t value = m_json->get<uint64_t>();
        if (value > uint64_t(INT64_MAX))
            fail("integer out of range");
        return int64_t(value);
    }
    // Whole numbers written as 3.0 or 1e3 are accepted as 3 and 1000; 1.5 is refused.
    if (m_json->is_number_float()) {
        const double value = m_json->get<double>();
        // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
        if (std::isfinite(value) && std::trunc(value) == value && value >= -9223372036854775808.0 &&
            value < 9223372036854775808.0)
            return int64_t(value);
        fail("expected an integer, found a fractional or out-of-range number");
    }
    fail(std::string("expected an integer, found ") + kindName(*m_json));
}

double Value::real() const
{
    // Integers pass too; beyond 2^53 the conversion to double may round.
    if (!m_json->is_number())
        fail(std::string("expected a number, found ") + kindName(*m_json));
    return m_json->get<double>();
}

bool Value::boolean() const
{
    if (!m_json->is_boolean())
        fail(std::string("expected true or false, found ") + kindName(*m_json));
    return m_json->get<bool>();
}

Object Value::object() const
{
    return Object(*m_json, m_path);
}

TextMap Value::textMap() const
{
    TextMap map;
    // text() throws on null as on a number, so one such member fails the whole map.
    object().forEachMember(
        [&map](const std::string& key, const Value& value) { map.emplace_back(key, value.text()); });
    return map;
}

Object::Object(const Document& json, std::string path) : m_json(&json), m_path(std::move(path))
{
    // Uses m_path, because path has already been moved from.
    if (!json.is_object())
        Value(json, m_path).fail(std::string("expected an object, found ") + kindName(json));
}

std::string Object::memberPath(const std::string& key) const
{
    return m_path.empty() ? key : m_path + '.' + key;
}

Value Object::required(const char* key) const
{
    const auto found = m_json->find(key);
    // A missing member has no node to wrap, so the enclosing object is wrapped to carry the
    // member's path into fail(). The missing test must therefore come before isNull(), which would
    // look at the enclosing object.
    Value value(found == m_json->end() ? *m_json : *found, memberPath(key));
    if (found == m_json->end())
        value.fail("required member is missing");
    if (value.isNull())
        value.fail("required member is null");
    return value;
}

// Null counts as missing, but the typed accessors built on this still throw when a present value
// has the wrong type.
std::optional<Value> Object::optional(const char* key) const
{
    const auto found = m_json->find(key);
    if (found == m_json->end() || found->is_null())
        return std::nullopt;
    return Value(*found, memberPath(key));
}

std::optional<std::string> Object::optionalText(const char* key) const
{
    if (std::optional<Value> value = optional(key))
        return value->text();
    return std::nullopt;
}

std::optional<int64_t> Object::optionalInteger(const char* key) const
{
    if (std::optional<Value> value = optional(key))
        return value->integer();
    return std::nullopt;
}

std::optional<double> Object::optionalReal(const char* key) const
{
    if (std::optional<Value> value = optional(key))
        return value->real();
    return std::nullopt;
}

std::optional<bool> Object::optionalBoolean(const char* key) const
{
    if (std::optional<Value> value = optional(key))
        return value->boolean();
    return std::nullopt;
}

std::optional<TextMap> Object::optionalTextMap(const char* key) const
{
    if (std::optional<Value> value = optional(key))
        return value->textMap();
    return std::nullopt;
}

std::optional<std::vector<std::string>> Object::optionalTextList(const char* key) const
{
    if (std::optional<Value> value = optional(key))
        return value->list([](const Value& element) { return element.text(); });
    return std::nullopt;
}

bool parseDocument(std::string_view bytes, Document& document, LoadError* error)
{
    // Parsing into a local tree leaves document unchanged on failure.
    Document parsed;
    DocumentBuilder builder(parsed);
    if (Document::sax_parse(bytes.begin(), bytes.end(), &builder)) {
        document = std::move(parsed);
        return true;
    }
    if (error)
        *error = {LoadError::Kind::CorruptData,
                  "not valid JSON at " + placeOf(bytes, builder.failedAt().value_or(bytes.size()))};
    return false;
}

std::optional<std::string> readWholeFile(const std::string& path, LoadError* error)
{
    auto failure = [&](const std::string& problem) -> std::optional<std::string> {
        if (error)
            *error = {LoadError::Kind::Unreadable, path + ": " + problem};
        return std::nullopt;
    };
    struct stat status {};
    // The kind is checked before opening, since opening a FIFO for reading can block until a
    // writer appears. stat() follows symbolic links, so the link's target is what counts.
    if (::stat(path.c_str(), &status) != 0)
        return failure(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return failure("not a regular file");
    // Checked before the size is used to allocate; a file of exactly the limit passes.
    if (status.st_size > kMaxDocumentSize)
        return failure("larger than " + std::to_string(kMaxDocumentSize / (1024 * 1024)) + " MiB");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return failure(std::strerror(errno));
    std::string bytes(size_t(status.st_size), '\0');
    file.read(bytes.data(), std::streamsize(bytes.size()));
    // An empty file passes, with zero of zero bytes read, and is refused when parseDocument() gets
    // the empty text.
    if (file.gcount() != std::streamsize(bytes.size()))
        return failure("could not read the whole file");
    return bytes;
}

} // namespace rr::json

#pragma once

// Strict decoding of JSON documents into plain model classes. Plain C++ (no Qt), so that the
// models build into fuzz targets on their own.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rr::json {

using Document = nlohmann::ordered_json;

// The largest document read: a real export of tens of thousands of items stays well below it,
// and parsed, a document takes several times its text.
constexpr std::int64_t kMaxDocumentSize = std::int64_t(64) * 1024 * 1024;
// A JSON object whose values are all strings, in file order.
using TextMap = std::vector<std::pair<std::string, std::string>>;

// The first problem met, prefixed by its path in the document, e.g.
// "accounts[0].vaults[2].items[5].overview.title: expected a string".
class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LoadError {
    enum class Kind { Unreadable = 1, CorruptData = 2, WrongShape = 3 };
    Kind kind = Kind::CorruptData;
    std::string message;
};

class Object;

// One value of a document with its path, decoded on request to the kind the model expects.
class Value {
  public:
    Value(const Document& json, std::string path) : m_json(&json), m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }
    const Document& json() const { return *m_json; }
    bool isNull() const { return m_json->is_null(); }

    std::string text() const;
    // Integral numbers that fit 64 signed bits; 3.0 counts, 3.5 does not.
    int64_t integer() const;
    double real() const;
    bool boolean() const;
    Object object() const;
    TextMap textMap() const;
    template <class Decode>
    auto list(Decode&& decodeElement) const -> std::vector<decltype(decodeElement(std::declval<Value>()))>;

    [[noreturn]] void fail(const std::string& problem) const;

  private:
    const Document* m_json;
    std::string m_path;
};

// A JSON object. Required members must be present and not null; optional members are absent when
// missing or null; a present value of the wrong kind fails either way.
class Object {
  public:
    Object(const Document& json, std::string path);

    Value required(const char* key) const;
    std::optional<Value> optional(const char* key) const;

    std::string requiredText(const char* key) const { return required(key).text(); }
    int64_t requiredInteger(const char* key) const { return required(key).integer(); }
    bool requiredBoolean(const char* key) const { return required(key).boolean(); }
    std::optional<std::string> optionalText(const char* key) const;
    std::optional<int64_t> optionalInteger(const char* key) const;
    std::optional<double> optionalReal(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    std::optional<TextMap> optionalTextMap(const char* key) const;

    template <class T> T requiredObject(const char* key) const { return T::decode(required(key).object()); }
    template <class T> std::optional<T> optionalObject(const char* key) const
    {
        if (std::optional<Value> value = optional(key))
            return T::decode(value->object());
        return std::nullopt;
    }
    template <class T> std::vector<T> requiredList(const char* key) const
    {
        return required(key).list([](const Value& element) { return T::decode(element.object()); });
    }
    template <class T> std::optional<std::vector<T>> optionalList(const char* key) const
    {
        if (std::optional<Value> value = optional(key))
            return value->list([](const Value& element) { return T::decode(element.object()); });
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> optionalTextList(const char* key) const;

    // Every member in file order, nulls included.
    template <class Visit> void forEachMember(Visit&& visit) const
    {
        for (const auto& [key, value] : m_json->items())
            visit(key, Value(value, memberPath(key)));
    }

  private:
    std::string memberPath(const std::string& key) const;

    const Document* m_json;
    std::string m_path;
};

template <class Decode>
auto Value::list(Decode&& decodeElement) const -> std::vector<decltype(decodeElement(std::declval<Value>()))>
{
    if (!m_json->is_array())
        fail("expected an array");
    std::vector<decltype(decodeElement(std::declval<Value>()))> elements;
    elements.reserve(m_json->size());
    size_t index = 0;
    for (const Document& element : *m_json) {
        Value value(element, m_path + '[' + std::to_string(index++) + ']');
        if (value.isNull())
            value.fail("must not be null");
        elements.push_back(decodeElement(value));
    }
    return elements;
}

// Parses bytes as one JSON document; false with a CorruptData error when they are not JSON, which
// names the line and column of the problem and none of the text.
bool parseDocument(std::string_view bytes, Document& document, LoadError* error);
// The whole file in one read; nothing with an Unreadable error (also above kMaxDocumentSize).
std::optional<std::string> readWholeFile(const std::string& path, LoadError* error);

// Parses the bytes and decodes the top-level object as T; a tree comes back whole or not at all.
template <class T> std::optional<T> decodeDocument(std::string_view bytes, LoadError* error)
{
    Document document;
    if (!parseDocument(bytes, document, error))
        return std::nullopt;
    try {
        return T::decode(Object(document, {}));
    } catch (const DecodeError& decodeError) {
        if (error)
            *error = {LoadError::Kind::WrongShape, decodeError.what()};
        return std::nullopt;
    }
}

template <class T> std::optional<T> loadDocument(const std::string& path, LoadError* error)
{
    std::optional<std::string> bytes = readWholeFile(path, error);
    if (!bytes)
        return std::nullopt;
    return decodeDocument<T>(*bytes, error);
}

} // namespace rr::json

/*
 * Decodes an export made of two flat lists, folders and items, both of which may be absent. The
 * unusual part is an item's identifiers: strings and arrays of string maps are flattened into one
 * dictionary, which is then queried by key.
 */
#include "importexport/json/PasswordBossExport.h"

namespace rr {

PasswordBossFolder PasswordBossFolder::decode(const json::Object& object)
{
    PasswordBossFolder folder;
    folder.identifier = object.requiredText("id");
    folder.name = object.requiredText("name");
    // Kept as text; whether a folder with this id exists is not checked here.
    folder.parent = object.optionalText("parent");
    return folder;
}

const std::string* PasswordBossIdentifier::objectForKey(const std::string& key) const
{
    // The pointer refers into the dictionary, so it must not outlive this object; null means that
    // the key is missing.
    const auto found = m_identifiersDict.find(key);
    return found == m_identifiersDict.end() ? nullptr : &found->second;
}

std::vector<std::string> PasswordBossIdentifier::allKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_identifiersDict.size());
    for (const auto& entry : m_identifiersDict)
        keys.push_back(entry.first);
    return keys;
}

PasswordBossIdentifier PasswordBossIdentifier::decode(const json::Object& object)
{
    PasswordBossIdentifier identifiers;
    // Maps from array members wait here until the strings are in. From {"extra": [{"pin": "1"}],
    // "pin": "2"} comes only pin = "2", and the key "extra" itself is dropped. Among the maps the
    // first to bring a key wins, because try_emplace leaves an existing entry alone.
    std::vector<json::TextMap> gathered;
    object.forEachMember([&](const std::string& key, const json::Value& value) {
        // A null member counts as missing, whereas a null inside an array fails in Value::list.
        if (value.isNull())
            return;
        if (value.json().is_string()) {
            identifiers.m_identifiersDict.insert_or_assign(key, value.text());
            return;
        }
        if (!value.json().is_array())
            value.fail("expected a string or an array of objects of strings");
        // Every element has to be an object of strings; a bare string in the array fails the
        // document.
        for (json::TextMap& map : value.list([](const json::Value& element) { return element.textMap(); }))
            gathered.push_back(std::move(map));
    });
    // Merged after all strings are in, so that a string wins whatever the order of the keys.
    for (const json::TextMap& map : gathered)
        for (const auto& [key, text] : map)
            identifiers.m_identifiersDict.try_emplace(key, text);
    return identifiers;
}

PasswordBossItem PasswordBossItem::decode(const json::Object& object)
{
    // Nothing is required of an item, so {} decodes to one with every member absent.
    PasswordBossItem item;
    item.tags = object.optionalTextList("tags");
    item.name = object.optionalText("name");
    item.identifiers = object.optionalObject<PasswordBossIdentifier>("identifiers");
    item.type = object.optionalText("type");
    item.folder = object.optionalText("folder");
    item.login_url = object.optionalText("login_url");
    item.subtitle = object.optionalText("subtitle");
    return item;
}

PasswordBossExport PasswordBossExport::decode(const json::Object& object)
{
    PasswordBossExport result;
    // A top-level object with neither key loads as an export with both lists absent, not as an
    // error.
    result.folders = object.optionalList<PasswordBossFolder>("folders");
    result.items = object.optionalList<PasswordBossItem>("items");
    return result;
}

std::optional<PasswordBossExport> PasswordBossExport::loadExportFromFile(const std::string& path,
                                                                         json::LoadError* error)
{
    return json::loadDocument<PasswordBossExport>(path, error);
}

std::optional<PasswordBossExport> PasswordBossExport::loadExportFromData(std::string_view bytes,
                                                                         json::LoadError* error)
{
    return json::decodeDocument<PasswordBossExport>(bytes, error);
}

} // namespace rr

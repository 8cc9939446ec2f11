#pragma once

#include "importexport/json/JSONDecoding.h"

#include <map>

namespace rr {

struct PasswordBossFolder {
    std::string identifier;
    std::string name;
    std::optional<std::string> parent; // the identifier of the enclosing folder
    static PasswordBossFolder decode(const json::Object& object);
};

// An item's values gathered into one text map: a string under a key always wins; objects inside
// array values add their entries, the first one met for an inner key winning.
class PasswordBossIdentifier {
  public:
    const std::string* objectForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;
    static PasswordBossIdentifier decode(const json::Object& object);

  private:
    std::map<std::string, std::string> m_identifiersDict;
};

struct PasswordBossItem {
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> name;
    std::optional<PasswordBossIdentifier> identifiers;
    std::optional<std::string> type;
    std::optional<std::string> folder; // the identifier of the item's folder
    std::optional<std::string> login_url;
    std::optional<std::string> subtitle;
    static PasswordBossItem decode(const json::Object& object);
};

struct PasswordBossExport {
    std::optional<std::vector<PasswordBossFolder>> folders;
    std::optional<std::vector<PasswordBossItem>> items;

    static PasswordBossExport decode(const json::Object& object);
    static std::optional<PasswordBossExport> loadExportFromFile(const std::string& path,
                                                                json::LoadError* error);
    static std::optional<PasswordBossExport> loadExportFromData(std::string_view bytes,
                                                                json::LoadError* error);
};

} // namespace rr

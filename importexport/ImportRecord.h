#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace rr {

// The kinds of label an importer may ask for; the vault writer maps them to the data model's modes.
enum class ImportLabelMode { PlainText, Password, Email, URL, Phone, PIN, Number, Date, Note, TOTP };

// A label as an importer names it. How it is found or made matters when the vault lacks it:
// by name the data model chooses the mode; the other two fix the masking, or mode and masking.
struct ImportLabel {
    enum class Lookup { ByName, ByNameMasked, FindOrCreate };

    QString name;
    Lookup lookup = Lookup::ByName;
    ImportLabelMode mode = ImportLabelMode::PlainText;
    bool masked = false;

    static ImportLabel named(QString name) { return {std::move(name), Lookup::ByName}; }
    static ImportLabel namedMasked(QString name, bool masked)
    {
        return {std::move(name), Lookup::ByNameMasked, ImportLabelMode::PlainText, masked};
    }
    static ImportLabel withMode(QString name, ImportLabelMode mode, bool masked = false)
    {
        return {std::move(name), Lookup::FindOrCreate, mode, masked};
    }
    bool operator==(const ImportLabel&) const = default;
};

struct ImportField {
    std::optional<ImportLabel> label; // none: the text field of a note
    QString value;
    bool operator==(const ImportField&) const = default;
};

// A file to attach to the entry, read whole by the importer.
struct ImportAttachment {
    QString name;
    QByteArray data;
    bool operator==(const ImportAttachment&) const = default;
};

// One record of an import file, as it goes into the vault: always a new entry.
struct ImportRecord {
    enum class Kind { Entry = 0, Note = 1 };

    Kind kind = Kind::Entry;
    std::optional<QString> name;    // none: the data model's default
    bool nameFromNoteTitle = false; // named by the title of its label-less field instead
    QString category;
    std::optional<QString> icon;         // only names the icon manifest lists
    std::optional<QString> categoryIcon; // replaces a different icon the category already has
    std::optional<bool> favorite;        // none: the data model's default
    std::vector<ImportField> fields;
    std::vector<ImportAttachment> attachments;

    void addField(const ImportLabel& label, const QString& value) { fields.push_back({label, value}); }
    void addFieldIfNotEmpty(const ImportLabel& label, const QString& value)
    {
        if (!value.isEmpty())
            addField(label, value);
    }
    void addNoteText(const QString& text) { fields.push_back({std::nullopt, text}); }
};

} // namespace rr

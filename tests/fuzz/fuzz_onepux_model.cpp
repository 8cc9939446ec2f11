// libFuzzer target for the 1PUX models: any bytes decode to a whole tree or fail with a message,
// never a crash, a stray exception or a partial tree.
#include "importexport/json/OnePuxExport.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads every derived value, so that a tree that claims a kind also holds its member.
void walk(const rr::OnePuxExportData& data)
{
    for (const auto& account : data.accounts)
        for (const auto& vault : account.vaults)
            for (const auto& item : vault.items) {
                (void)item.isFavorite();
                if (item.details.documentAttributes)
                    (void)item.details.documentAttributes->decryptedSizeValue();
                if (!item.details.sections)
                    continue;
                for (const auto& section : *item.details.sections)
                    for (const auto& field : section.fields) {
                        const auto& value = field.value;
                        switch (value.valueType()) {
                        case rr::OnePuxSectionValueType::sshKey:
                            check(value.sshKey.has_value());
                            break;
                        case rr::OnePuxSectionValueType::address:
                            check(value.address.has_value());
                            break;
                        case rr::OnePuxSectionValueType::none:
                            check(!value.string && !value.date);
                            break;
                        default:
                            break;
                        }
                        (void)value.dateValue(), (void)value.monthYearValue();
                    }
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    rr::json::LoadError error;
    if (auto attributes = rr::OnePuxExportAttributes::loadWithData(bytes, &error))
        (void)attributes->createdAtValue();
    else
        check(!error.message.empty());
    error = {};
    if (auto tree = rr::OnePuxExportData::loadWithData(bytes, &error))
        walk(*tree);
    else
        check(!error.message.empty());
    return 0;
}

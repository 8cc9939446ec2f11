// libFuzzer target for the property-list reader: any bytes must be read or refused without a crash,
// and whatever it reads must write out and read back as the same value.
#include "platform/foundation/PropertyList.h"

#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    rr::Error error;
    const QVariant value = rr::PropertyList::read(xml, &error);
    if (!value.isValid())
        return 0;
    rr::Error writeError;
    const QByteArray written = rr::PropertyList::write(value, &writeError);
    if (written.isEmpty())
        return 0; // values the writer cannot express (a NaN date, say) are refused, not garbled
    const QVariant again = rr::PropertyList::read(written, &error);
    check(again.isValid());
    check(rr::PropertyList::write(again) == written);
    return 0;
}

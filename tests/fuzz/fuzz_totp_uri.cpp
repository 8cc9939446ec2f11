// libFuzzer target for two-step keys (base32 text and otpauth URIs): any text must give either a
// generator that makes codes of its stated digits, or an error, and never crash.
#include "frameworks/RAViroDezad/QVTOTP.h"

#include <QDateTime>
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
    const QString key = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    rr::Error error;
    const auto totp = rr::QVTOTP::TOTPWithKey(key, &error);
    if (!totp)
        return 0;
    check(totp->digits() >= 6 && totp->digits() <= 8 && totp->period() > 0);
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QString code = totp->codeAt(moment);
    check(code.size() == totp->digits());
    const int left = totp->secondsLeftAt(moment);
    check(left >= 1 && left <= totp->period());
    return 0;
}

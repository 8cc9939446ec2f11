// libFuzzer target for the AutoFill host's JSON request lines: any line must give either a
// request or an error text, and both answers must be one line of JSON.
#include "platform/linux/AutoFillRequestLine.h"

#include <QJsonDocument>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLine(const QByteArray& line)
{
    check(!line.contains('\n'));
    check(QJsonDocument::fromJson(line).isObject());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = rr::AutoFillRequestLine::parse(line);
    if (!parsed.request) {
        check(!parsed.error.isEmpty());
        checkLine(rr::AutoFillRequestLine::errorLine(parsed.id, parsed.error));
        return 0;
    }
    for (const auto& service : parsed.request->services)
        check(!service.identifier.isEmpty());
    rr::CredentialProviderAnswer answer;
    answer.ending = rr::CredentialProviderAnswer::Ending::Credential;
    answer.credential = rr::PasswordCredential{parsed.id, parsed.request->identity.user};
    checkLine(rr::AutoFillRequestLine::answerLine(parsed.id, answer));
    return 0;
}

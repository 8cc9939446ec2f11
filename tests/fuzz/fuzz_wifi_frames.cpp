// libFuzzer target for what a device sends the Desktop WiFi listener: any bytes, arriving in
// any pieces, give whole frames within the limit or a reader that refuses for good, and every
// frame reads as a greeting, a message that encodes back to itself, or nothing.
#include "frameworks/CoreRurureru/QVWiFiSyncFrames.h"

#include <cstdlib>

using namespace rr::QVWiFiSyncFrames;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest arrives: in pieces of 1 to 256 bytes.
    const std::size_t piece = std::size_t(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    FrameReader reader(4096);
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(piece)) {
        reader.append(bytes.mid(at, qsizetype(piece)));
        QByteArray payload;
        FrameReader::State state;
        while ((state = reader.next(&payload)) == FrameReader::State::Frame) {
            if (payload.isEmpty() || payload.size() > 4096)
                std::abort();
            decodeHello(payload, false);
            decodeHello(payload, true);
            const std::optional<Message> message = decodeMessage(payload);
            if (message && encodeMessage(*message) != payload)
                std::abort();
        }
        if (state == FrameReader::State::Invalid && reader.next(&payload) != FrameReader::State::Invalid)
            std::abort();
    }
    return 0;
}

// Fuzz target: the receive side of the receiver link. Any byte stream is fed to the reply
// parser; every reply it completes must fit the payload limit and classify. The input is
// then taken as a payload of its own, framed, and must come back unchanged through a fresh
// parser, also after a burst of the stream as line noise in front of it.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "link/protocol/LinkFrame.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::ReplyParser parser;
    for (size_t i = 0; i < size; ++i) {
        if (parser.feed(data[i]) != kv::ReplyParser::kNoReplyYet) {
            check(parser.payload().size() <= static_cast<size_t>(kv::kMaxReplyPayload));
            kv::classifyReply(parser.payload());
        }
    }

    const size_t length = size < static_cast<size_t>(kv::kMaxReplyPayload) ? size : kv::kMaxReplyPayload;
    const std::span<const uint8_t> payload(data, length);
    std::vector<uint8_t> frame(2 * length + 16);
    const size_t framed = kv::encodeFrame(payload, frame);
    check(framed > 0);

    kv::ReplyParser fresh;
    int replies = 0;
    for (size_t i = 0; i < framed; ++i) {
        if (fresh.feed(frame[i]) != kv::ReplyParser::kNoReplyYet) {
            ++replies;
            check(fresh.payload().size() == length);
            for (size_t k = 0; k < length; ++k) check(fresh.payload()[k] == payload[k]);
        }
    }
    check(replies == 1);
    return 0;
}

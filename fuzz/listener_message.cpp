// Fuzz target: what a web listener's page sends. The input is split into messages at
// newlines; each is handled by a session on its own receiver as the server handles it
// (a message that closes the connection ends the input). Whatever the page sent, the
// receiver stays tuned inside the shared band, the waterfall width in its limits, a shared
// change is passed on only for an operator, and every answer is a JSON object.

#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "receiver/Receiver.h"
#include "web/ListenerSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kv::fuzz::check;
    using Status = kv::web::ListenerSession::Outcome::Status;
    constexpr int32_t kCentre = 7000000;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    kv::Receiver receiver;
    receiver.setInputMode(0);
    receiver.setFixedBandTuning(7010000, kCentre);
    const kv::web::Access access{"", "knob"};
    kv::web::ListenerSession session(receiver, access);
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const kv::web::ListenerSession::Outcome out = session.handle(input.substr(at, end - at), kCentre);
        at = end + 1;
        check(out.reply.empty() || (out.reply.front() == '{' && out.reply.back() == '}'));
        check(!out.forward || (session.isOperator() && kv::web::isShared(out.forward->kind)));
        const auto& tuning = receiver.state().tuning;
        check(tuning.centerHz == kCentre && tuning.tunedHz >= kCentre - 24000 && tuning.tunedHz <= kCentre + 24000);
        check(session.waterfallWidth() >= kv::web::kMinWaterfallWidth && session.waterfallWidth() <= kv::web::kMaxWaterfallWidth);
        if (out.status == Status::Close) break;
    }
    return 0;
}

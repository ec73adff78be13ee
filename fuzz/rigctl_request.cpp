// Fuzz target: what a network client sends the rig-control server. The input is split into
// lines as the server splits them; every line is interpreted against a receiver state, and
// every set it asks for must be one the receiver can carry out (a frequency in its range,
// a volume of 0 .. 1, an attenuator step), whatever the client sent.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "remote/RigctlProtocol.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    kv::RigState state;
    state.frequencyHz = 7050000;
    state.mode = 3;
    state.passbandHz = 2400;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(at, end - at);
        at = end + 1;
        if (line.size() > kv::rigctl::kMaxLineBytes) continue;  // the server closes such a client

        kv::rigctl::PendingSet pending;
        const kv::rigctl::Step step = kv::rigctl::interpret(line, state, pending);
        check(step.reply.size() < 8192);
        if (!step.request) continue;
        const kv::RigRequest& r = *step.request;
        switch (r.kind) {
        case kv::RigRequest::Kind::Frequency:
            check(r.frequencyHz >= kv::rigctl::kMinFrequencyHz && r.frequencyHz <= kv::rigctl::kMaxFrequencyHz);
            break;
        case kv::RigRequest::Kind::Mode: check(r.mode >= 0 && r.mode <= 9 && r.passbandHz >= -1); break;
        case kv::RigRequest::Kind::Volume: check(std::isfinite(r.volume) && r.volume >= 0 && r.volume <= 1); break;
        case kv::RigRequest::Kind::Attenuator: check(r.attenuatorDb == 0 || r.attenuatorDb == 10 || r.attenuatorDb == 20); break;
        }
        check(!kv::rigctl::finishSet(pending, 0).empty());
    }
    return 0;
}

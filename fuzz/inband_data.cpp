// Fuzz target: the receiver's replies as they reach the program, injected into the I
// channel of the captured signal. The input is a capture: its first byte picks one of the
// program's sample rates, the sample delay and the mode, the rest are 16-bit stereo frames,
// processed by the receive chain buffer by buffer; every character its in-band data
// receiver hands to the link goes on to the link's reply parser. The chain's output must
// stay finite, whatever arrives.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/receive/ReceiveChain.h"
#include "link/protocol/LinkFrame.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The link side: every decoded byte goes into the reply parser.
class ParsingLink final : public kv::ReceivedByteSink {
public:
    void pushReceived(uint8_t byte) override {
        if (parser.feed(byte) != kv::ReplyParser::kNoReplyYet) kv::classifyReply(parser.payload());
    }
    kv::ReplyParser parser;
};

// An audio queue that is always drained and checks what it is given.
class CheckingQueue final : public kv::SampleQueue {
public:
    int32_t queuedCount() const override { return 0; }
    void put(const double* values, int count) override {
        for (int i = 0; i < count; ++i) check(std::isfinite(values[i]));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr int32_t kRates[] = {48000, 44100, 22050, 11025};
    ParsingLink link;
    CheckingQueue left, right;
    kv::ReceivePorts ports;
    ports.link = &link;
    ports.leftQueue = &left;
    ports.rightQueue = &right;
    auto chain = std::make_unique<kv::ReceiveChain>(ports);
    auto params = std::make_unique<kv::ReceiverParams>();
    params->sampleRate = kRates[data[0] % 4];
    params->iqSampleDelay = (data[0] >> 2) % 3 - 1;
    params->mode = (data[0] >> 4) % 10;
    params->tunedHz = 7001200;
    params->centerHz = 7000000;
    for (auto& bin : params->filterResponse) bin = {1.0, 0.0};
    chain->publishParams(*params);

    const size_t frames = (size - 1) / 4;
    std::vector<int16_t> capture(2 * kv::kBlockSize);
    for (size_t at = 0; at < frames; at += kv::kBlockSize) {
        std::fill(capture.begin(), capture.end(), 0);
        const size_t count = frames - at < static_cast<size_t>(kv::kBlockSize) ? frames - at : kv::kBlockSize;
        std::memcpy(capture.data(), data + 1 + 4 * at, 4 * count);
        chain->ProcessBuffer(capture.data());
    }
    return 0;
}

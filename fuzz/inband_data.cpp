// Fuzz target: the in-band data path of the captured signal. The input is a captured
// stream: its first byte picks one of the program's sample rates and the sample delay, the rest are 16-bit
// stereo frames, which go through the live capture correction into the in-band data
// receiver; every character it decodes goes on to the link's reply parser.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/ComplexD.h"
#include "dsp/receive/InbandDataReceiver.h"
#include "dsp/receive/IqInputCorrection.h"
#include "link/protocol/LinkFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr int32_t kRates[] = {48000, 44100, 22050, 11025};
    kv::InbandDataReceiver receiver;
    receiver.setSampleRate(kRates[data[0] % 4]);
    kv::ReplyParser parser;

    const size_t frames = (size - 1) / 4;
    std::vector<int16_t> stereo(2 * frames);
    if (frames > 0) std::memcpy(stereo.data(), data + 1, 4 * frames);

    kv::IqCorrection correction;
    correction.delay = (data[0] >> 2) % 3 - 1;  // the three sample delays
    double previous = 0.0;
    std::vector<kv::ComplexD> iq(frames);
    for (size_t at = 0; at < frames; at += 2048) {
        const int count = static_cast<int>(frames - at < 2048 ? frames - at : 2048);
        kv::correctCapture(stereo.data() + 2 * at, count, correction, previous, iq.data() + at);
        receiver.feedBlock(iq.data() + at, count, [&](uint8_t byte) {
            if (parser.feed(byte) != kv::ReplyParser::kNoReplyYet) kv::classifyReply(parser.payload());
        });
        if (!std::isfinite(receiver.level())) std::abort();
    }
    return 0;
}

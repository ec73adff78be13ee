// The receiver parameters handed from the GUI thread to the capture thread while the chain
// runs: every buffer works with one whole published record, never with parts of two, and
// no data race (run under ThreadSanitizer, see the README).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/Modes.h"
#include "dsp/receive/ReceiveChain.h"

namespace kv {
namespace {

// A record whose fields all tell which one it is.
ReceiverParams marked(int k) {
    ReceiverParams p;
    p.mode = k % 2 == 0 ? kModeUsb : kModeAm;
    p.tunedHz = 7000000 + 1000 * k;
    p.centerHz = 7000000 + 1000 * k;
    p.agcMode = k % 3 - 1;
    p.iqGain = 1.0 + k;
    for (ComplexD& h : p.filterResponse) h = {static_cast<double>(k), 0.0};
    return p;
}

bool whole(const ReceiverParams& p) {
    const int k = (p.tunedHz - 7000000) / 1000;
    const ReceiverParams expected = marked(k);
    return sameParams(p, expected);
}

TEST(ParamsHandOverTest, EveryBufferSeesOneWholeRecordWhileTheGuiPublishes) {
    ReceiveChain chain(ReceivePorts{});
    chain.publishParams(marked(0));
    std::atomic<bool> done{false};
    std::atomic<int> published{0};
    std::thread gui([&] {
        for (int k = 1; !done.load(); ++k) {
            chain.publishParams(marked(k % 500));
            published = k;
        }
    });
    std::vector<int16_t> capture(2 * 2048, 100);
    // Buffers until the chain has gone through many records (however the two threads
    // happen to be scheduled), at most 20000.
    int torn = 0, seen = 0, last = -1, buffers = 0;
    while (seen < 100 && buffers < 20000) {
        chain.ProcessBuffer(capture.data());
        ++buffers;
        const ReceiverParams& p = chain.params();
        torn += whole(p) ? 0 : 1;
        const int k = (p.tunedHz - 7000000) / 1000;
        seen += k != last;
        last = k;
        // The chain's own filter follows the record it took.
        torn += chain.filter.tunedHz == p.tunedHz && chain.filter.filterResponse[4095].re == k ? 0 : 1;
    }
    done = true;
    gui.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GE(seen, 100) << "the chain kept an old record (" << published.load() << " published)";
}

} // namespace
} // namespace kv

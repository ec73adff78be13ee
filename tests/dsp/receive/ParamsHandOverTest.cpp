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

// The GUI publishes in bursts and waits until the chain has taken the last record of a
// burst before it starts the next one, so every burst is a handover the chain must make,
// however the two threads share the cores; the records of a burst are published while the
// chain may be in the middle of a buffer.
TEST(ParamsHandOverTest, EveryBufferSeesOneWholeRecordWhileTheGuiPublishes) {
    constexpr int kBursts = 100, kBurstLength = 8;
    ReceiveChain chain(ReceivePorts{});
    chain.publishParams(marked(0));
    std::atomic<int> taken{0};
    std::atomic<bool> done{false}, abandoned{false};
    std::thread gui([&] {
        for (int burst = 0; burst < kBursts; ++burst) {
            const int last = (burst + 1) * kBurstLength;
            for (int k = last - kBurstLength + 1; k <= last; ++k) chain.publishParams(marked(k));
            while (taken.load() != last && !abandoned.load()) std::this_thread::yield();
        }
        done = true;
    });
    std::vector<int16_t> capture(2 * 2048, 100);
    // A hand-over that lost records would keep the GUI waiting: the chain gives up after far
    // more buffers than any scheduling needs.
    int torn = 0, seen = 0, last = 0, buffers = 0;
    while (!done.load() && ++buffers < 2000000) {
        chain.ProcessBuffer(capture.data());
        const ReceiverParams& p = chain.params();
        torn += whole(p) ? 0 : 1;
        const int k = (p.tunedHz - 7000000) / 1000;
        seen += k != last;
        last = k;
        // The chain's own filter follows the record it took.
        torn += chain.filter.tunedHz == p.tunedHz && chain.filter.filterResponse[4095].re == k ? 0 : 1;
        taken = k;
    }
    abandoned = true;
    gui.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GE(seen, kBursts) << "every burst's last record reached the chain";
}

} // namespace
} // namespace kv

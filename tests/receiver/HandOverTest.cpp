// The receiver object's hand-over to a running chain: the owner thread changes the
// receiver, from its own actions and from requests a second thread (the remote control's)
// posts to it, while the capture thread runs the chain. Every buffer works with one whole
// snapshot: a mode with its own pass band, bandwidth and designed filter, never half of a
// change. Run under ThreadSanitizer by scripts/check.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/Modes.h"
#include "dsp/ReceiveFilter.h"
#include "dsp/receive/ReceiveChain.h"
#include "receiver/ModeDefaults.h"
#include "receiver/Receiver.h"

namespace kv {
namespace {

class DiscardQueue final : public SampleQueue {
public:
    int32_t queuedCount() const override { return 0; }
    void put(const double*, int) override {}
};

// Requests posted to the receiver's owner, carried out at its next step.
class Requests {
public:
    void post(std::function<void(Receiver&)> request) {
        std::lock_guard hold(lock_);
        pending_.push_back(std::move(request));
    }
    void carryOut(Receiver& r) {
        std::deque<std::function<void(Receiver&)>> taken;
        {
            std::lock_guard hold(lock_);
            taken.swap(pending_);
        }
        for (auto& request : taken) request(r);  // outside the lock
    }

private:
    std::mutex lock_;
    std::deque<std::function<void(Receiver&)>> pending_;
};

// Whether a snapshot is whole: the mode's own pass band and bandwidth, and a filter that
// passes the middle of that band and stops well above it.
bool whole(const ReceiverParams& p) {
    double upper = 0, lower = 0;
    if (!defaultPassband(p.mode, upper, lower)) return false;
    if (passesFromCarrier(p.mode)) lower = 0;
    if (p.upperEdgeHz != upper || p.lowerEdgeHz != lower || p.bandwidthHz != modeBandwidthHz(p.mode)) return false;
    auto gain = [&](double hz) {
        const ComplexD& h = p.filterResponse[static_cast<int>(hz * kFftSize / p.sampleRate)];
        return std::hypot(h.re, h.im);
    };
    return gain((upper + lower) / 2) > 1.5 && gain(upper + 2500) < 0.1;
}

TEST(ReceiverHandOver, EveryBufferSeesOneWholeSnapshot) {
    constexpr int kBuffers = 400;
    constexpr int kChanges = 200;
    const int modes[] = {kModeUsb, kModeCw, kModeAm, kModeDrm, kModeFm};

    Receiver receiver;
    DiscardQueue left, right;
    ReceivePorts ports;
    ports.leftQueue = &left;
    ports.rightQueue = &right;
    auto chain = std::make_unique<ReceiveChain>(ports);
    chain->setDisplaySkip(true);
    receiver.connectParams([&chain](const ReceiverParams& p) { chain->publishParams(p); });
    Requests requests;

    std::atomic<int> torn{0}, seenModes{0};
    std::thread capture([&] {
        const std::vector<int16_t> silence(2 * kBlockSize, 0);
        for (int i = 0; i < kBuffers; ++i) {
            chain->ProcessBuffer(silence.data());
            const ReceiverParams& p = chain->params();
            if (!whole(p)) torn.fetch_add(1);
            seenModes.fetch_or(1 << p.mode);
        }
    });
    std::atomic<bool> remoteDone{false};
    std::thread remote([&] {
        for (int i = 0; i < kChanges; ++i)
            requests.post([mode = modes[i % 5]](Receiver& r) { r.setMode(mode); });
        requests.post([](Receiver& r) { r.setMode(kModeLsb); });  // the last word
        remoteDone = true;
    });
    // The owner: its own changes between the remote's requests.
    for (int i = 0; i < kChanges; ++i) {
        receiver.setTunedHz(7000000 + 10 * (i % 100));
        receiver.setIfGain(i % 4);
        requests.carryOut(receiver);
    }
    remote.join();
    requests.carryOut(receiver);
    capture.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_NE(seenModes.load(), 0);
    // The chain's next buffer takes the owner's last state.
    chain->ProcessBuffer(std::vector<int16_t>(2 * kBlockSize, 0).data());
    EXPECT_EQ(chain->params().mode, kModeLsb);
    EXPECT_TRUE(sameParams(chain->params(), receiver.params()));
    EXPECT_TRUE(remoteDone.load());
}

} // namespace
} // namespace kv

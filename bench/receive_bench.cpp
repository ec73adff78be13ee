// The receive chain against the real-time budget: BM_ProcessBuffer/<mode>/aiq:<0|1> runs
// ProcessBuffer on captured buffers of the simulated band at 48000 Hz, with the display
// frames going to a mailbox that nobody takes them from (the painting is the GUI thread's,
// BM_PanelLiveFrame) and without windows; /nr:1 with the noise reduction on. "realtime" is
// the audio time
// processed per second of run time: 1 means just real time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/Modes.h"
#include "dsp/receive/DisplayFrame.h"
#include "dsp/receive/FeedMailbox.h"
#include "dsp/receive/ReceiveChain.h"
#include "receiver/Receiver.h"
#include "sim/SimulatedQ210.h"

namespace kv {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 2048;
constexpr int kBlocks = 32;

// An output side that keeps the queue drained.
class DrainedQueue : public SampleQueue {
public:
    int32_t queuedCount() const override { return 0; }
    void put(const double* values, int count) override { last = values[count - 1]; }
    double last = 0.0;
};

const std::vector<int16_t>& capturedBand() {
    static const std::vector<int16_t> blocks = [] {
        sim::SimulatedQ210 rx(kRate);
        std::vector<int16_t> b(2 * kFrames * kBlocks);
        for (int i = 0; i < kBlocks; ++i) rx.capture(b.data() + 2 * kFrames * i, kFrames);
        return b;
    }();
    return blocks;
}

void BM_ProcessBuffer(benchmark::State& state, int mode, bool imageCorrection, bool noiseReduction) {
    Receiver receiver;
    receiver.setSampleRate(kRate);
    receiver.setMode(mode);
    receiver.setAgcMode(0);
    receiver.setAutoIqBalance(imageCorrection);
    receiver.setIqSampleDelay(1);
    receiver.setIqGain(sim::kIqGainCorrection);
    receiver.setIqPhaseDeg(sim::kIqPhaseCorrectionDeg);
    receiver.setFixedBandTuning(7000000, 6995000);
    const auto& band = capturedBand();

    DrainedQueue left, right;
    ReceivePorts ports;
    ports.leftQueue = &left;
    ports.rightQueue = &right;
    auto display = std::make_unique<DisplayMailbox>();
    ports.display = display.get();
    auto chain = std::make_unique<ReceiveChain>(ports);
    ReceiverParams params = receiver.params();
    params.noiseReduction = noiseReduction ? 1 : 0;
    chain->publishParams(params);

    int block = 0;
    for (auto _ : state) {
        chain->ProcessBuffer(band.data() + 2 * kFrames * block);
        block = (block + 1) % kBlocks;
        benchmark::DoNotOptimize(right.last);
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

const char* const kModeNames[kModeCount] = {"FM", "AM", "USB", "LSB", "CW",
                                            "DRM", "C-QAM", "UBs", "LBs", "AMs"};

[[maybe_unused]] const bool registered = [] {
    for (int aiq = 0; aiq <= 1; ++aiq)
        for (int mode = 0; mode < kModeCount; ++mode) {
            const std::string name =
                std::string("BM_ProcessBuffer/") + kModeNames[mode] + "/aiq:" + std::to_string(aiq);
            benchmark::RegisterBenchmark(name.c_str(), BM_ProcessBuffer, mode, aiq == 1, false)
                ->Unit(benchmark::kMicrosecond);
        }
    // The noise reduction's cost, beside USB with it off.
    benchmark::RegisterBenchmark("BM_ProcessBuffer/USB/aiq:0/nr:1", BM_ProcessBuffer, kModeUsb, false, true)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

// One 66048-byte spectrum record through the feed mailbox: the capture side's delivery
// (a copy into the slot) and the GUI side's take, which swaps the slot's storage out.
void BM_FeedHandOver(benchmark::State& state) {
    FeedMailbox box;
    box.setOpen(FeedKind::Waterfall, true);
    const std::vector<uint8_t> record(sizeof(SpectrumFeed), 1);
    std::vector<uint8_t> taken;
    int32_t value = 0;
    for (auto _ : state) {
        box.deliverFeed(FeedKind::Waterfall, 0, record.data(), record.size());
        box.take(FeedKind::Waterfall, value, taken);
        benchmark::DoNotOptimize(taken.data());
    }
}
BENCHMARK(BM_FeedHandOver)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kv

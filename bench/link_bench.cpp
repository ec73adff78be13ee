// The link's per-buffer work against its real-time budget: one modulated playback block
// must take far less than the 2048 frames it lasts; and the tuning-plan search, from a
// nearby cursor (dial turns) and from the far end of the table (jumps).

#include "link/protocol/LinkQueues.h"
#include "link/protocol/TuningPlan.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_ModulateFullBlock(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    kv::LinkQueues queues(rate);
    std::array<int16_t, 2 * kv::kLinkBlockFrames> block{};
    for (auto _ : state) {
        while (queues.transmitPending() < 200) queues.queueSyn();  // every slot carries a byte
        queues.modulateBlock(block, 0);
        benchmark::DoNotOptimize(block.data());
    }
    // Real-time factor: how many blocks could be modulated in the time one block plays.
    const double blockSeconds = double(kv::kLinkBlockFrames) / rate;
    state.counters["realtime_x"] = benchmark::Counter(blockSeconds * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModulateFullBlock)->Arg(48000)->Arg(11025);

void BM_PlanTuneNearbyCursor(benchmark::State& state) {
    int32_t cursor = 0, corrected = 0, f = 7000000;
    for (auto _ : state) {
        f = (f >= 7500000) ? 7000000 : f + 100;  // dial steps of 100 Hz
        benchmark::DoNotOptimize(kv::planTune(cursor, f, true, corrected, 0.0));
    }
}
BENCHMARK(BM_PlanTuneNearbyCursor);

void BM_PlanTuneFromTheFarEnd(benchmark::State& state) {
    int32_t corrected = 0;
    for (auto _ : state) {
        int32_t cursor = kv::kTuningPlanEntries - 1;
        benchmark::DoNotOptimize(kv::planTune(cursor, 100000, true, corrected, 0.0));
    }
}
BENCHMARK(BM_PlanTuneFromTheFarEnd);

} // namespace

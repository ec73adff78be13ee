// The sample queue between the audio threads: the cost of one receive block (a put of 2048
// values) and one output block (a get of 2048) against the real-time budget of a block at
// 48000 Hz (42.7 ms), and the cost of growing a fresh ring to its largest size.

#include "audio/fifo_sample.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

void BM_FifoPutGetBlock(benchmark::State& state) {
    kv::fifo_sample fifo;
    std::vector<double> in(2048, 1.0), out(2048);
    fifo.put(in.data(), 2048);  // steady state: one block queued ahead
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fifo.put(in.data(), 2048);
        benchmark::DoNotOptimize(fifo.get(out.data(), 2048));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // How many blocks of queue work fit into the playing time of one block at 48000 Hz.
    state.counters["realtime_factor"] = static_cast<double>(state.iterations()) * (2048.0 / 48000.0) / seconds;
}
BENCHMARK(BM_FifoPutGetBlock);

void BM_FifoGrowToLargestRing(benchmark::State& state) {
    std::vector<double> in(2048, 1.0);
    for (auto _ : state) {
        kv::fifo_sample fifo;
        for (int i = 0; i < 64; ++i)  // 64 blocks = 131072 values
            fifo.put(in.data(), 2048);
        benchmark::DoNotOptimize(fifo.capacitySnapshot());
    }
}
BENCHMARK(BM_FifoGrowToLargestRing);

} // namespace

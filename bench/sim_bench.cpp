// The simulated receiver's capture side runs in real time beside the receive chain: one
// 2048-frame block must cost a small fraction of its 42.7 ms (at 48000 Hz).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sim/SimulatedQ210.h"
#include "sim/WireFormat.h"

namespace {

void tuneTo(kv::sim::SimulatedQ210& q210, double loHz) {
    // Straight through the command interpreter's frame path, as the link would.
    const uint64_t w = kv::sim::tuningWordFor(loHz);
    const std::vector<uint8_t> frame = kv::sim::buildFrame(
        {0x2C, 0x46, 0x01, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24), 0, 0, 0});
    // Mark idle, then the characters: 11 samples a bit at 48000 Hz, 12 bits a character.
    std::vector<int16_t> line;
    for (uint8_t b : frame)
        for (int bit = 0; bit < 12; ++bit) {
            const bool mark = bit == 0 ? false : bit <= 8 ? ((b >> (bit - 1)) & 1) != 0 : true;
            for (int k = 0; k < 11; ++k) {
                line.push_back(32682);
                line.push_back(mark ? 16383 : -16384);
            }
        }
    q210.play(line.data(), static_cast<int>(line.size() / 2));
}

void BM_SimCaptureBlock(benchmark::State& state) {
    const int fs = 48000;
    kv::sim::SimulatedQ210 q210(fs);
    tuneTo(q210, static_cast<double>(state.range(0)));
    std::vector<int16_t> block(2 * 2048);
    for (auto _ : state) {
        q210.capture(block.data(), 2048);
        benchmark::DoNotOptimize(block.data());
    }
    // Seconds of I/Q made per second of processing: how many times faster than real time.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2048.0 / fs, benchmark::Counter::kIsRate);
}
// 40 m (five stations around 6995000 Hz) and 41 m (AM, C-QUAM, DRM block around 7268000 Hz).
BENCHMARK(BM_SimCaptureBlock)->Arg(6995000)->Arg(7268000)->Unit(benchmark::kMicrosecond);

// Yardstick: the same five carriers with a sine and cosine call per sample and station,
// the way the band is not made.
void BM_SinCosPerSampleReference(benchmark::State& state) {
    const int fs = 48000;
    const double offsets[5] = {-17000, -11000, -5800, 6200, 9000};
    double phase[5] = {};
    std::vector<double> re(2048), im(2048);
    for (auto _ : state) {
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        for (int s = 0; s < 5; ++s) {
            const double step = 2 * std::numbers::pi * offsets[s] / fs;
            for (int i = 0; i < 2048; ++i) {
                re[i] += 100.0 * std::cos(phase[s]);
                im[i] += 100.0 * std::sin(phase[s]);
                phase[s] += step;
            }
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}
BENCHMARK(BM_SinCosPerSampleReference)->Unit(benchmark::kMicrosecond);

} // namespace

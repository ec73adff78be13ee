// Receive DSP blocks at their real sizes, and our FFT against FFTW on the same machine.
// Run in Release: kv_bench --benchmark_filter='Fft|Dsp'

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/Fft.h"

namespace {

using kv::ComplexD;

std::vector<ComplexD> noiseBlock(int n, double amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    std::vector<ComplexD> x(n);
    for (auto& v : x)
        v = {u(rng), u(rng)};
    return x;
}

// Forward (arg 0) or inverse (arg 1), 4096 points in place. The data is transformed over
// and over; forward and inverse alternate scale-free enough for the values to stay finite
// within a benchmark run, and the inverse scales by 1/N.
void BM_Fft4096_Ours(benchmark::State& state) {
    const int inverse = static_cast<int>(state.range(0));
    auto x = noiseBlock(kv::kFftSize, 1.0, 1);
    for (auto _ : state) {
        kv::fft(kv::kFftPower, inverse, x.data());
        kv::fft(kv::kFftPower, 1 - inverse, x.data()); // undo, so the values stay put
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_Fft4096_Ours)->Arg(0)->Arg(1);

void BM_Fft4096_Fftw(benchmark::State& state) {
    const int inverse = static_cast<int>(state.range(0));
    fftw_complex* buf = fftw_alloc_complex(kv::kFftSize);
    fftw_plan there = fftw_plan_dft_1d(kv::kFftSize, buf, buf,
                                       inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
    fftw_plan back = fftw_plan_dft_1d(kv::kFftSize, buf, buf,
                                      inverse ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_MEASURE);
    const auto x = noiseBlock(kv::kFftSize, 1.0, 1);
    for (int i = 0; i < kv::kFftSize; ++i) {
        buf[i][0] = x[i].re;
        buf[i][1] = x[i].im;
    }
    // FFTW leaves the 1/N of the inverse to the caller; ours includes it, so FFTW gets
    // the same scaling pass to be compared like for like.
    const double scale = 1.0 / kv::kFftSize;
    for (auto _ : state) {
        fftw_execute(there);
        if (inverse)
            for (int i = 0; i < kv::kFftSize; ++i) {
                buf[i][0] *= scale;
                buf[i][1] *= scale;
            }
        fftw_execute(back);
        if (!inverse)
            for (int i = 0; i < kv::kFftSize; ++i) {
                buf[i][0] *= scale;
                buf[i][1] *= scale;
            }
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
    fftw_destroy_plan(there);
    fftw_destroy_plan(back);
    fftw_free(buf);
}
BENCHMARK(BM_Fft4096_Fftw)->Arg(0)->Arg(1);

} // namespace

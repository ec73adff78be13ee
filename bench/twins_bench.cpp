// Each fast DSP kernel against its plain twin (dsp/reference): BM_Twin/<kernel> times the
// kernel, and its counter x_twin is how many times faster it runs than the twin, timed in
// the same process on the same data (the way the FFT is set against FFTW).
// Run in Release: kv_bench --benchmark_filter=Twin

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/BlockSize.h"
#include "dsp/Demodulator.h"
#include "dsp/Fft.h"
#include "dsp/GainControl.h"
#include "dsp/ImageCorrection.h"
#include "dsp/Modes.h"
#include "dsp/NoiseReduction.h"
#include "dsp/OutputConversion.h"
#include "dsp/PairSpectrum.h"
#include "dsp/receive/IqInputCorrection.h"
#include "dsp/reference/Twins.h"

namespace {

using kv::ComplexD;

// The input all the benchmarks here draw on, made once from the fixed seed 5, so each run with the
// same library sees the same numbers. The constructor draws the arrays in sequence from one
// generator, so reordering or adding a draw changes the data of those after it.
struct Data {
    std::vector<ComplexD> block = std::vector<ComplexD>(kv::kFftSize);
    std::vector<ComplexD> spectrum = std::vector<ComplexD>(kv::kFftSize);
    std::vector<ComplexD> other = std::vector<ComplexD>(kv::kFftSize);
    std::vector<double> x = std::vector<double>(kv::kFftSize), y = std::vector<double>(kv::kFftSize);
    std::vector<int16_t> frames = std::vector<int16_t>(2 * kv::kFftSize);
    Data() {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> u(-1000.0, 1000.0);
        for (auto& z : block) z = {u(random), u(random)};
        for (auto& z : other) z = {u(random), u(random)};
        // The transform works in place, so it runs on a copy: block keeps the samples and spectrum
        // becomes their transform. BM_Twin_SpectrumOfTwoBlocks relies on the two belonging
        // together.
        spectrum = block;
        kv::fft(kv::kFftPower, 0, spectrum.data());
        for (auto& v : x) v = u(random);
        for (auto& v : y) v = u(random);
        // Scaled to about +-20000, which stays inside the int16_t range of +-32767.
        for (auto& f : frames) f = static_cast<int16_t>(20 * u(random));
    }
};

// Built at the first call and then shared by reference. Anything written into it would change the
// input of the benchmarks that run later, so those that filter in place take a copy.
Data& data() {
    static Data d;
    return d;
}

// Seconds per call of f, over at least 0.2 s.
double secondsPerCall(const std::function<void()>& f) {
    using Clock = std::chrono::steady_clock;
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    // The test comes after the call, so f runs at least once and calls is not zero in the division
    // below. For example, 1000 calls in 0.2 s give 0.0002 s per call.
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.2);
    return elapsed / static_cast<double>(calls);
}

// Times the twin first, outside the library's loop, so its cost stays out of the reported time.
// The kernel is then timed twice: by the loop for the report, and by secondsPerCall so that both
// sides of the ratio are measured the same way. A twin at 0.8 ms and a kernel at 0.2 ms give
// x_twin = 4. Objects captured by the lambdas keep their state from one of these phases to the
// next.
void compare(benchmark::State& state, const std::function<void()>& fast, const std::function<void()>& plain) {
    const double plainSeconds = secondsPerCall(plain);
    for (auto _ : state) {
        fast();
        // Makes the compiler treat the kernel's output in memory as used, so the writes are not
        // dropped.
        benchmark::ClobberMemory();
    }
    const double fastSeconds = secondsPerCall(fast);
    state.counters["x_twin"] = plainSeconds / fastSeconds;
}

void BM_Twin_Fft4096(benchmark::State& state) {
    std::vector<ComplexD> z = data().block;
    // The transform overwrites z, so the block is put back after each call; otherwise a call would
    // transform the previous result. The copy is timed on both sides, so the ratio is that of
    // transform plus copy.
    compare(state, [&] { kv::fft(kv::kFftPower, 0, z.data()); z = data().block; },
            [&] { kv::twin::dft(kv::kFftPower, 0, z.data()); z = data().block; });
}
BENCHMARK(BM_Twin_Fft4096);

void BM_Twin_RealFft4096(benchmark::State& state) {
    std::vector<ComplexD> out(kv::kFftSize);
    compare(state, [&] { kv::realFft(kv::kFftPower, data().x.data(), out.data()); },
            [&] { kv::twin::realDft(kv::kFftPower, data().x.data(), out.data()); });
}
BENCHMARK(BM_Twin_RealFft4096);

void BM_Twin_InverseOverlapAdd4096(benchmark::State& state) {
    // Kept outside the lambdas, so the tail one call leaves is there for the next, as in a running
    // stream.
    std::vector<ComplexD> tail(kv::kBlockSize), y(kv::kBlockSize);
    compare(state, [&] { kv::inverseFftOverlapAdd(kv::kFftPower, data().spectrum.data(), tail.data(), y.data()); },
            [&] { kv::twin::inverseDftOverlapAdd(kv::kFftPower, data().spectrum.data(), tail.data(), y.data()); });
}
BENCHMARK(BM_Twin_InverseOverlapAdd4096);

void BM_Twin_SpectrumOfTwoBlocks(benchmark::State& state) {
    std::vector<ComplexD> out(kv::kFftSize);
    // The two sides take the first block in different forms: the kernel gets its ready transform,
    // the twin the samples themselves. The cost of that earlier transform is therefore not in the
    // kernel's time.
    compare(state, [&] { kv::spectrumOfTwoBlocks(data().spectrum.data(), data().other.data(), out.data()); },
            [&] { kv::twin::spectrumOfTwoBlocks(data().block.data(), data().other.data(), out.data()); });
}
BENCHMARK(BM_Twin_SpectrumOfTwoBlocks);

void BM_Twin_InputDcRemoval(benchmark::State& state) {
    std::vector<ComplexD> z = data().block;
    double dI = 0.0, dQ = 0.0;
    compare(state, [&] { kv::removeInputDc(z.data(), kv::kBlockSize, dI, dQ); },
            [&] {
                // The twin handles one component per pass. Stride 2 from z[0].re lands on z[1].re,
                // which requires ComplexD to be exactly two adjacent doubles. The returned value
                // is fed back as the starting estimate of the next call.
                dI = kv::twin::removeRunningDc(&z[0].re, kv::kBlockSize, 2, dI, 1.0 / 60.0);
                dQ = kv::twin::removeRunningDc(&z[0].im, kv::kBlockSize, 2, dQ, 1.0 / 60.0);
            });
}
BENCHMARK(BM_Twin_InputDcRemoval);

void BM_Twin_OutputDcRemoval(benchmark::State& state) {
    std::vector<double> a = data().x, b = data().y;
    double da = 0.0, db = 0.0;
    compare(state, [&] { kv::removeOutputDc(a.data(), b.data(), da, db); },
            [&] {
                // The channels are separate arrays here, hence stride 1, and the constant is 1/50
                // instead of the input side's 1/60.
                da = kv::twin::removeRunningDc(a.data(), kv::kBlockSize, 1, da, 1.0 / 50.0);
                db = kv::twin::removeRunningDc(b.data(), kv::kBlockSize, 1, db, 1.0 / 50.0);
            });
}
BENCHMARK(BM_Twin_OutputDcRemoval);

void BM_Twin_BiquadRuns(benchmark::State& state) {
    std::vector<double> a = data().x, b = data().y;
    // Two copies of the constant, so that each channel has a filter object of its own and the
    // shared constant stays untouched.
    kv::Biquad f1 = kv::kCquamHighPass, f2 = kv::kCquamHighPass;
    compare(state, [&] { kv::filterBlocksInRuns(f1, a.data(), f2, b.data()); },
            [&] {
                kv::twin::biquadBlock(f1, a.data());
                kv::twin::biquadBlock(f2, b.data());
            });
}
BENCHMARK(BM_Twin_BiquadRuns);

void BM_Twin_CaptureCorrection(benchmark::State& state) {
    std::vector<ComplexD> iq(kv::kBlockSize);
    double previous = 0.0;
    const kv::IqCorrection c{1, 1.01, 2.0};
    compare(state, [&] { kv::correctCapture(data().frames.data(), kv::kBlockSize, c, previous, iq.data()); },
            [&] { kv::twin::correctCapture(data().frames.data(), kv::kBlockSize, c, previous, iq.data()); });
}
BENCHMARK(BM_Twin_CaptureCorrection);

void BM_Twin_SubBlockPeakAndEnergy(benchmark::State& state) {
    double peak = 0.0, energy = 0.0;
    // The kernel takes no length, so the step of 512 has to match its sub-block; the twin is told
    // 512 explicitly. A block of 2048 makes four calls, at 0, 512, 1024 and 1536. DoNotOptimize
    // keeps the result in use, so the loop cannot be removed as dead.
    compare(state, [&] { for (int at = 0; at < kv::kBlockSize; at += 512) kv::measureSubBlock(data().x.data() + at, peak, energy); benchmark::DoNotOptimize(energy); },
            [&] { for (int at = 0; at < kv::kBlockSize; at += 512) kv::twin::peakAndEnergy(data().x.data() + at, 512, peak, energy); benchmark::DoNotOptimize(energy); });
}
BENCHMARK(BM_Twin_SubBlockPeakAndEnergy);

void BM_Twin_OutputConversion(benchmark::State& state) {
    std::vector<double> a = data().x, b = data().y;
    std::vector<int16_t> frames(2 * kv::kOutputBlock);
    compare(state, [&] { kv::toOutputFrames(a.data(), b.data(), 1.0, frames.data()); },
            [&] { kv::twin::toOutputFrames(a.data(), b.data(), 1.0, frames.data()); });
}
BENCHMARK(BM_Twin_OutputConversion);

void BM_Twin_AmEnvelope(benchmark::State& state) {
    kv::Demodulator d;
    d.reset();
    std::vector<double> out(kv::kBlockSize), aux(kv::kBlockSize);
    // The kernel is reached through the whole demodulator, so choosing the mode counts in its
    // time, while the twin computes the envelope alone.
    compare(state, [&] { d.Demodulate(kv::kModeAm, data().block.data(), out.data(), aux.data()); },
            [&] { kv::twin::envelope(data().block.data(), kv::kBlockSize, out.data()); });
}
BENCHMARK(BM_Twin_AmEnvelope);

// The carrier loops on a carrier 40 Hz off with 30 % AM (both lock and stay locked).
std::vector<ComplexD> offCarrier() {
    std::vector<ComplexD> y(kv::kBlockSize);
    for (int n = 0; n < kv::kBlockSize; ++n) {
        // The amplitude swings between 700 and 1300. At n = 300 the carrier has made a quarter
        // turn (40 * 300 / 48000) and the 700 Hz tone 4.375 turns, so a is about 1212 and y[n]
        // about {0, 1212}.
        const double a = 1000.0 * (1.0 + 0.3 * std::sin(2.0 * 3.141592653589793 * 700.0 * n / 48000.0));
        const double phi = 2.0 * 3.141592653589793 * 40.0 * n / 48000.0;
        y[n] = {a * std::cos(phi), a * std::sin(phi)};
    }
    return y;
}

// /7: the sync detector (UBs), /6: the C-QUAM decoder.
void BM_Twin_CarrierLoop(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const auto y = offCarrier();
    kv::Demodulator d;
    d.reset();
    kv::twin::CarrierLoops plain;
    std::vector<double> out(kv::kBlockSize), aux(kv::kBlockSize);
    compare(state, [&] { d.Demodulate(mode, y.data(), out.data(), aux.data()); },
            [&] { mode == kv::kModeCquam ? plain.cquam(y, out, aux) : plain.sync(y, out); });
}
BENCHMARK(BM_Twin_CarrierLoop)->Arg(kv::kModeUsbSync)->Arg(kv::kModeCquam);

void BM_Twin_NoiseReduction(benchmark::State& state) {
    // A USB-like pass band of 60 .. 3000 Hz (bins 5 .. 256), with slopes.
    std::vector<ComplexD> mask(kv::kFftSize, ComplexD{0.0, 0.0}), spectrum(kv::kFftSize);
    for (int k = 0; k < kv::kFftSize; ++k) {
        // Distance in bins to the nearer band end, negative outside the band. Bins 5 to 256 get
        // 1.0; bin 3 has edge -2 and gets 10^-0.4, about 0.4; from edge -20 on, as at bin 276, the
        // mask is 0. The upper half of the spectrum thus stays empty, as for a single sideband.
        const double edge = std::min(k - 5, 256 - k);
        mask[k] = {edge >= 0 ? 1.0 : edge > -20 ? std::pow(10.0, edge / 5.0) : 0.0, 0.0};
    }
    kv::NoiseReduction fast;
    kv::twin::NoiseReduction plain(kv::NoiseReduction::kDefaultStrength);
    // Refills the spectrum before each call, because process gets no separate output array. The
    // mask is purely real, so scaling both parts by its re is the full complex product. Both sides
    // pay for this refill.
    const auto input = [&] {
        for (int k = 0; k < kv::kFftSize; ++k)
            spectrum[k] = {data().spectrum[k].re * mask[k].re, data().spectrum[k].im * mask[k].re};
    };
    compare(state, [&] { input(); fast.process(spectrum.data(), mask.data(), 48000); },
            [&] { input(); plain.process(spectrum.data(), mask.data(), 48000); });
}
BENCHMARK(BM_Twin_NoiseReduction);

// One buffer's image correction as the chain runs it: the update, then the correction of
// bins 2..2047 and their mirrors.
void BM_Twin_ImageCorrection(benchmark::State& state) {
    // Each side has its own object, which lives through the whole measurement, so what the updates
    // gather carries over from call to call.
    auto fast = std::make_unique<kv::ImageCorrection>();
    auto plain = std::make_unique<kv::twin::ImageCorrection>();
    std::vector<ComplexD> x(kv::kFftSize);
    compare(state,
            [&] {
                // A fresh copy each time, since the correction is applied to x itself and would
                // otherwise be applied on top of the last one.
                x = data().spectrum;
                fast->UpdateImageCorrection(x.data());
                fast->ApplyImageCorrection(x.data(), 2);
            },
            [&] {
                x = data().spectrum;
                plain->update(x.data());
                plain->apply(x.data(), 2);
            });
}
BENCHMARK(BM_Twin_ImageCorrection);

} // namespace

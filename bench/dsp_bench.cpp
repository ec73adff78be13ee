// Receive DSP blocks at their real sizes, and our FFT against FFTW on the same machine.
// Run in Release: kv_bench --benchmark_filter='Fft|Dsp'

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/Demodulator.h"
#include "dsp/Fft.h"
#include "dsp/GainControl.h"
#include "dsp/ImageCorrection.h"
#include "dsp/Modes.h"
#include "dsp/ReceiveFilter.h"

namespace {

using kv::ComplexD;

// A fixed seed makes the block repeatable. Braced initialisers are evaluated left to right, so the
// real part is drawn before the imaginary part for each sample.
std::vector<ComplexD> noiseBlock(int n, double amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    std::vector<ComplexD> x(n);
    for (auto& v : x)
        v = {u(rng), u(rng)};
    return x;
}

// One forward and one inverse 4096-point transform in place per iteration, so the data
// returns to where it started and stays finite however long the run. Both sides do the
// same work: ours includes the inverse's 1/N, so FFTW gets that scaling pass too.
// items_per_second counts transforms; time per transform = Time / 2.
void BM_Fft4096_Ours(benchmark::State& state) {
    auto x = noiseBlock(kv::kFftSize, 1.0, 1);
    for (auto _ : state) {
        kv::fft(kv::kFftPower, 0, x.data());
        kv::fft(kv::kFftPower, 1, x.data());
        // DoNotOptimize and ClobberMemory make the compiler assume the buffer is read and changed
        // here, so it can't drop the transforms or carry their results over between iterations.
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_Fft4096_Ours);

// The two shortcuts of the receive chain, one transform per iteration: the forward
// transform of a zero-padded block (the fast convolution's) and the real transform (the
// output spectrum's).
void BM_Fft4096_ZeroPadded(benchmark::State& state) {
    const auto x = noiseBlock(kv::kFftSize, 1.0, 1);
    auto y = x;
    for (auto _ : state) {
        // The transform works in place, so the first kBlockSize inputs are put back each time, and
        // this copy counts in the measured time. The rest of y is not refilled: it holds noise at
        // first and the previous result later, which suits only a transform that takes that part
        // as zero without reading it.
        std::copy(x.begin(), x.begin() + kv::kBlockSize, y.begin());
        kv::fftZeroPadded(kv::kFftPower, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Fft4096_ZeroPadded);

void BM_Fft4096_Real(benchmark::State& state) {
    std::vector<double> x(kv::kFftSize);
    // The phase grows with n squared, so the frequency climbs by 0.02 radians per sample at each
    // step, passes half the sample rate near n = 157 and folds back. The energy is therefore
    // spread over many bins.
    for (int n = 0; n < kv::kFftSize; ++n) x[n] = std::sin(0.01 * n * n);
    std::vector<ComplexD> spectrum(kv::kFftSize);
    for (auto _ : state) {
        kv::realFft(kv::kFftPower, x.data(), spectrum.data());
        benchmark::DoNotOptimize(spectrum.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Fft4096_Real);

void BM_Fft4096_Fftw(benchmark::State& state) {
    // Both plans are made on this buffer for input and output, and fftw_execute always works on
    // the arrays given at planning. The buffer must therefore stay in place until the plans are
    // destroyed, and it has to be released with fftw_free.
    fftw_complex* buf = fftw_alloc_complex(kv::kFftSize);
    fftw_plan forward = fftw_plan_dft_1d(kv::kFftSize, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_1d(kv::kFftSize, buf, buf, FFTW_BACKWARD, FFTW_MEASURE);
    const auto x = noiseBlock(kv::kFftSize, 1.0, 1); // after planning: MEASURE overwrites
    for (int i = 0; i < kv::kFftSize; ++i) {
        buf[i][0] = x[i].re;
        buf[i][1] = x[i].im;
    }
    // FFTW's backward transform is not normalised, so without this factor each forward and inverse
    // pair would multiply the data by 4096, or 2^12, and overflow a double after about 85
    // iterations.
    const double scale = 1.0 / kv::kFftSize;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        for (int i = 0; i < kv::kFftSize; ++i) {
            buf[i][0] *= scale;
            buf[i][1] *= scale;
        }
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(buf);
}
BENCHMARK(BM_Fft4096_Fftw);

// A 4096-bin spectrum of a zero-padded block of noise, as the receive chain makes it.
std::vector<ComplexD> noiseSpectrum(unsigned seed) {
    auto x = noiseBlock(kv::kFftSize, 1000.0, seed);
    // Only the first kBlockSize noise samples are kept. The full transform is used here, so the
    // zeros have to be really present in the array.
    for (int n = kv::kBlockSize; n < kv::kFftSize; ++n)
        x[n] = {0.0, 0.0};
    kv::fft(kv::kFftPower, 0, x.data());
    return x;
}

// Makes a filter ready for use: the frequencies are set first, then the pass-band table and the
// mask are built. The tuned frequency lies 1000 Hz above the centre, which is about 85.3 bins of
// 48000 / 4096 Hz, so the offset is not a whole number of bins.
std::unique_ptr<kv::ReceiveFilter> usbFilter() {
    auto f = std::make_unique<kv::ReceiveFilter>();
    f->tunedHz = 7001000;
    f->centerHz = 7000000;
    BuildPassbandTable(*f, 48000);
    DesignFilterMask(*f, kv::kModeUsb, 48000);
    return f;
}

void BM_DspFilterDesign(benchmark::State& state) {
    auto f = usbFilter();
    for (auto _ : state) {
        // The pass-band table was built once in usbFilter(), so the loop measures the mask design
        // alone, repeated on the same object with the same inputs.
        DesignFilterMask(*f, kv::kModeUsb, 48000);
        benchmark::DoNotOptimize(f->filterResponse);
    }
}
BENCHMARK(BM_DspFilterDesign);

void BM_DspShiftAndMask(benchmark::State& state) {
    auto f = usbFilter();
    const auto in = noiseSpectrum(2);
    std::vector<ComplexD> out(kv::kFftSize);
    for (auto _ : state) {
        ShiftAndMask(*f, kv::kModeUsb, 48000, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DspShiftAndMask);

// One demodulator on a block of 2048 baseband samples; arg = mode.
void BM_DspDemodulate(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    // One demodulator serves the whole run, so whatever state it keeps passes from block to block
    // instead of starting afresh each iteration.
    auto demod = std::make_unique<kv::Demodulator>();
    const auto y = noiseBlock(kv::kBlockSize, 1000.0, 3);
    std::vector<double> out(kv::kBlockSize), aux(kv::kBlockSize);
    for (auto _ : state) {
        demod->Demodulate(mode, y.data(), out.data(), aux.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(aux.data());
    }
    // Every mode not named here gets the last label. Among the registered modes that is
    // kModeAmSync alone, so a newly added mode may need its own case.
    state.SetLabel(mode == kv::kModeFm ? "FM" : mode == kv::kModeAm ? "AM"
                   : mode == kv::kModeUsb ? "real part" : mode == kv::kModeCquam ? "C-QUAM"
                                                                            : "synchronous");
}
BENCHMARK(BM_DspDemodulate)
    ->Arg(kv::kModeFm)->Arg(kv::kModeAm)->Arg(kv::kModeUsb)->Arg(kv::kModeCquam)
    ->Arg(kv::kModeAmSync);

void BM_DspAgcMono(benchmark::State& state) {
    kv::GainControl gc;
    const auto block = noiseBlock(kv::kBlockSize, 1000.0, 4);
    std::vector<double> x(kv::kBlockSize);
    for (auto _ : state) {
        // The gain control gets x to change in place, so the original samples are restored before
        // each call; otherwise it would act on its own earlier output. The refill is kept out of
        // the timing, though pausing and resuming has a small cost of its own.
        state.PauseTiming();
        for (int n = 0; n < kv::kBlockSize; ++n)
            x[n] = block[n].re;
        state.ResumeTiming();
        gc.AgcMono(x.data(), 0, kv::kModeUsb);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_DspAgcMono);

void BM_DspAgcStereo(benchmark::State& state) {
    kv::GainControl gc;
    const auto block = noiseBlock(kv::kBlockSize, 1000.0, 5);
    std::vector<double> left(kv::kBlockSize), right(kv::kBlockSize), control(kv::kBlockSize);
    // The control signal is the sum of what become the left and right samples, so 300 and -100
    // give 200. It is computed once, while both channels are restored before each call.
    for (int n = 0; n < kv::kBlockSize; ++n)
        control[n] = block[n].re + block[n].im;
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < kv::kBlockSize; ++n) {
            left[n] = block[n].re;
            right[n] = block[n].im;
        }
        state.ResumeTiming();
        gc.AgcStereo(left.data(), right.data(), control.data(), 0, kv::kModeCquam);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}
BENCHMARK(BM_DspAgcStereo);

// Overload detection, noise blanker and output conditioning of one buffer together.
void BM_DspConditioning(benchmark::State& state) {
    kv::GainControl gc;
    const auto block = noiseBlock(kv::kBlockSize, 1000.0, 6);
    // This copy and the two output arrays are set up once and not restored in the loop, so from
    // the second iteration on the stages receive what the previous pass left. The reported time is
    // the sum of the three calls.
    auto iq = block;
    std::vector<double> out(kv::kBlockSize, 1.0), aux(kv::kBlockSize, 2.0);
    for (auto _ : state) {
        gc.DetectOverload(iq.data(), true);
        gc.NoiseBlank(iq.data());
        gc.ConditionOutput(out.data(), aux.data(), kv::kModeUsb);
        benchmark::DoNotOptimize(iq.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DspConditioning);

void BM_DspImageCorrectionUpdate(benchmark::State& state) {
    auto ic = std::make_unique<kv::ImageCorrection>();
    const auto x = noiseSpectrum(7);
    for (auto _ : state) {
        ic->UpdateImageCorrection(x.data());
        benchmark::DoNotOptimize(ic->c1);
    }
}
BENCHMARK(BM_DspImageCorrectionUpdate);

void BM_DspImageCorrectionApply(benchmark::State& state) {
    auto ic = std::make_unique<kv::ImageCorrection>();
    const auto x = noiseSpectrum(8);
    // One update before the timing starts lets the apply step use values derived from this
    // spectrum instead of those of a newly built object.
    ic->UpdateImageCorrection(x.data());
    auto y = x;
    for (auto _ : state) {
        // y is not reloaded from x, so each iteration corrects the result of the one before.
        ic->ApplyImageCorrection(y.data(), 2);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DspImageCorrectionApply);

} // namespace

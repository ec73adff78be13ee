#include "dsp/Demodulator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/CarrierPhase.h"
#include "dsp/Modes.h"
#include "dsp/Recursion.h"
#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

constexpr double kFmScale = 16384.0;           // discriminator output per radian per sample

// C-QUAM carrier loop.
constexpr double kCquamLoopGain = 8.1e-05;
constexpr double kCquamStepDecay = 0.0001;
constexpr double kCquamMaxStep = 0.02;       // radians per sample
constexpr double kCquamMinVectorScale = 0.01;
constexpr double kStereoMinRatio = 0.8;
constexpr double kStereoMaxRatio = 2.82;
constexpr double kStereoSmoothing = 0.05;

// Synchronous detector.
constexpr double kSyncLoopGain = 0.02;       // radians per sample at full phase error
constexpr double kSyncAccumulatorDecay = 10000.0;


} // namespace

void Demodulator::reset() {
    std::fill(std::begin(control), std::end(control), 0.0);
    std::fill(std::begin(vectorPoints), std::end(vectorPoints), ComplexD{0.0, 0.0});
    prevRe = prevIm = 0.0;
    phase = 0.0;
    cquamStep = 0.0;
    frequencyAccumulator = 0.0;
    lastI = lastQ = 0.0;
    stereoCorrection = 0.0;
    blockMax = prevBlockMax = 0.0;
}

void Demodulator::Demodulate(int mode, const ComplexD* y, double* out, double* aux) {
    switch (mode) {
    case kModeFm:
        DemodulateFm(y, out, aux);
        return;
    case kModeAm:
        DemodulateAm(y, out);
        break;
    case kModeUsb:
    case kModeLsb:
    case kModeCw:
    case kModeDrm:
        DemodulateRealPart(y, out);
        break;
    case kModeCquam:
        DemodulateCquam(y, out, aux);
        return;
    case kModeUsbSync:
    case kModeLsbSync:
    case kModeAmSync:
        DemodulateSync(y, out);
        break;
    default:
        std::fill(out, out + kBlockSize, 0.0);
        break;
    }
    std::fill(aux, aux + kBlockSize, 0.0);
}

// The phase step between samples, scaled: Im(conj(y) p) / |y|^2 = -sin(dphi) for a
// constant magnitude. A zero sample has no phase; it gives 0.
// The previous sample of y[n] is y[n - 1] (the last block's last sample for n = 0), read
// from the block itself, so the samples do not wait for each other and the loop runs on
// whole vectors.
namespace {
// One sample: the scaled phase step from p to x, and the magnitude of x.
inline void discriminateOne(double xr, double xi, double pr, double pi, double& out, double& aux) {
    const double power = xr * xr + xi * xi;
    const double v = kFmScale * (pi * xr - pr * xi) / (power != 0.0 ? power : 1.0);
    out = power != 0.0 ? v : 0.0;
    aux = std::sqrt(power);
}

KV_ALWAYS_INLINE void discriminateOn(const ComplexD* y, double prevRe, double prevIm, double* out,
                                     double* aux) {
    discriminateOne(y[0].re, y[0].im, prevRe, prevIm, out[0], aux[0]);
    for (int n = 1; n < kBlockSize; ++n)
        discriminateOne(y[n].re, y[n].im, y[n - 1].re, y[n - 1].im, out[n], aux[n]);
}

void discriminate(const ComplexD* y, double prevRe, double prevIm, double* out, double* aux) {
    KV_DSP_RUN(discriminateOn(y, prevRe, prevIm, out, aux));
}
} // namespace

void Demodulator::DemodulateFm(const ComplexD* y, double* out, double* aux) {
    discriminate(y, prevRe, prevIm, out, aux);
    prevRe = y[kBlockSize - 1].re;
    prevIm = y[kBlockSize - 1].im;
}

KV_ALWAYS_INLINE void Demodulator::DemodulateAmOn(const ComplexD* y, double* out) {
    for (int n = 0; n < kBlockSize; ++n)
        out[n] = std::sqrt(y[n].re * y[n].re + y[n].im * y[n].im);
}

void Demodulator::DemodulateAm(const ComplexD* y, double* out) {
    KV_DSP_RUN(DemodulateAmOn(y, out));
}

void Demodulator::DemodulateRealPart(const ComplexD* y, double* out) {
    for (int n = 0; n < kBlockSize; ++n)
        out[n] = y[n].re;
}

// C-QUAM: a carrier loop rotates the signal so that I carries the envelope (L + R) and
// Q the stereo difference, distorted by the C-QUAM encoder's normalisation. The
// correction factor g tracks |y| / I, which undoes that normalisation (times 1/2).
//
// The loop's step is (step - gain Q) (1 - decay) with gain = loop gain / |y| (the rotation
// keeps the magnitude, |I + jQ| = |y| to an ulp or two, so it comes from the input), and
// Q = xr sin(phi) + xi cos(phi). So each sample's terms in sin and cos are computed ahead
// of the loop, the loop waits only for CarrierPhase's polynomial, and I, Q and the
// outputs are computed after it from the phases it recorded.
// The loop state lives in locals during the block: the output arrays might alias the
// members, so the compiler would otherwise store and reload it on every sample.
namespace {
constexpr double kCquamKeep = 1.0 - kCquamStepDecay;
constexpr double kSyncKeep = 1.0 - 1.0 / kSyncAccumulatorDecay;

// The largest of a block's values (NaN taken as smaller than anything), kept in eight
// lanes, so that the comparisons run on whole vectors.
KV_ALWAYS_INLINE double largest(const double* x) {
    constexpr int kLanes = 8;
    double lane[kLanes];
    for (int j = 0; j < kLanes; ++j)
        lane[j] = 0.0;
    for (int n = 0; n < kBlockSize; n += kLanes)
        for (int j = 0; j < kLanes; ++j)
            lane[j] = x[n + j] > lane[j] ? x[n + j] : lane[j];
    double maximum = 0.0;
    for (double v : lane)
        maximum = v > maximum ? v : maximum;
    return maximum;
}

// The two carrier loops are the textbook phase-locked loop, sample by sample:
//
//   e_n   = Q_n / |y_n|, Q_n = Im(y_n e^(-j phi_n)) up to the sign  phase detector
//   s_n   = loop filter of e_n (C-QUAM: s_n = clamp((1 - d)(s_(n-1) - G e_n), +-0.02);
//           sync: s_n = 0.02 e_n)
//   phi_(n+1) = phi_n + s_n                                           oscillator
//   I_n + j Q_n = y_n e^(-j phi_n)                                     the outputs
//
// The fast form computes the same recursion in four places, so that the loop itself waits
// for nothing but its own arithmetic:
//   1. ahead of the loop, on whole vectors: the detector's weights a_n, b_n of sin phi_n
//      and cos phi_n (y_n's parts times the gain over |y_n|), so e_n = a_n sin + b_n cos;
//   2. the loop (runCarrierLoop with stepOf, CarrierPhase): e_n as a polynomial in the
//      turn u since an anchor phase whose sine and cosine are ready (formAhead), the loop
//      filter in stepOf, and phi += s (advance), which also starts the next anchor's sinCos;
//   3. after the loop, on whole vectors: sin and cos of each phi_n from its anchor and
//      turn (turnSinCos), and the rotation of y_n by them: I, Q and the outputs;
//   4. the smoothers that follow the loop (C-QUAM's stereo correction, the sync detector's
//      frequency accumulator), first-order recursions in runs (dsp/Recursion.h).
// The plain loop, twin::CarrierLoops in dsp/reference, is this recursion written out, and
// tests/dsp/DemodulatorTest.cpp holds the fast form to it.

// A carrier loop over the block from phase, in groups of four (CarrierPhase::advance): stepOf
// gives each sample's step from the carrier, and each sample's anchor and turn go into
// arrays for the outputs. Returns the phase after the block.
template <class Arrays, class StepOf>
KV_ALWAYS_INLINE double runCarrierLoop(double phase, Arrays& arrays, StepOf stepOf) {
    CarrierPhase carrier(phase);
    for (int group = 0; group < kBlockSize; group += 4) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const int n = group + k;
            arrays.anchorSin[n] = carrier.anchorSin();
            arrays.anchorCos[n] = carrier.anchorCos();
            arrays.turn[n] = carrier.turn();
            carrier.advance(stepOf(carrier, n), k);
        }
    }
    return carrier.phase();
}
} // namespace

KV_ALWAYS_INLINE void Demodulator::DemodulateCquamOn(const ComplexD* y, double* right,
                                                     double* left) {
    for (int n = 0; n < kBlockSize; ++n) {
        const double xr = y[n].re, xi = y[n].im, power = xr * xr + xi * xi;
        const double magnitude = std::sqrt(power);
        const double gain = power != 0.0 ? -kCquamKeep * kCquamLoopGain / magnitude : 0.0;
        loop_.a[n] = gain * xr;
        loop_.b[n] = gain * xi;
        loop_.magnitude[n] = magnitude;
    }

    // The step moves against Q, so the loop settles with Q = 0 and I > 0 (following Q it
    // would settle on the inverted carrier, I < 0, where the stereo correction below
    // sticks at its lower limit).
    double step = cquamStep;
    const auto stepOf = [&](const CarrierPhase& carrier, int n) KV_ALWAYS_INLINE_LAMBDA {
        step = std::clamp(carrier.formAhead<7>(kCquamKeep * step, loop_.a[n], loop_.b[n]),
                          -kCquamMaxStep, kCquamMaxStep);
        return step;
    };
    phase = runCarrierLoop(phase, loop_, stepOf);
    cquamStep = step;

    // I and Q, and everything of the outputs but the factor g.
    const double scale = prevBlockMax = blockMax;
    const double toScope = scale > kCquamMinVectorScale ? 1.0 / scale : 0.0;
    for (int n = 0; n < kBlockSize; ++n) {
        double s, c;
        turnSinCos(loop_.anchorSin[n], loop_.anchorCos[n], loop_.turn[n], s, c);
        const double xr = y[n].re, xi = y[n].im;
        const double i = xr * c - s * xi;
        const double q = c * xi + s * xr;
        const double ratio =
            i != 0.0 ? std::clamp(loop_.magnitude[n] / i, kStereoMinRatio, kStereoMaxRatio) : 1.0;
        loop_.g[n] = ratio * (0.5 * kStereoSmoothing);
        left[n] = i + q;
        right[n] = i - q;
        control[n] = i - 2.0 * (i + q);
        vectorPoints[n] = scale > kCquamMinVectorScale
                              ? ComplexD{std::clamp(i * toScope, -1.0, 1.0),
                                         std::clamp(q * toScope, -1.0, 1.0)}
                              : ComplexD{0.0, 0.0};
    }

    // g follows |y| / (2 I) smoothed: g += (ratio / 2 - g) 0.05.
    stereoCorrection =
        recurseBlock(1.0 - kStereoSmoothing, loop_.g, stereoCorrection, loop_.g, kBlockSize);
    for (int n = 0; n < kBlockSize; ++n) {
        left[n] *= loop_.g[n];
        right[n] *= loop_.g[n];
        control[n] *= loop_.g[n];
    }
    blockMax = largest(loop_.magnitude);
}

void Demodulator::DemodulateCquam(const ComplexD* y, double* right, double* left) {
    KV_DSP_RUN(DemodulateCquamOn(y, right, left));
}

// A first-order phase-locked loop: it turns phi until Q = 0, and the output is the
// in-phase component I. Its step is Q 0.02 / |y| (|I + jQ| = |y|, as in C-QUAM) with Q =
// xi sin(phi) + xr cos(phi), computed as in the C-QUAM decoder. The accumulator smooths
// the phase step per sample (the tuning error the panel shows): a = (a - (Q' I - I' Q) /
// |y|^2) (1 - 1/10000), the primes the previous sample's. A zero sample has no phase and
// leaves the loop and the accumulator alone.
KV_ALWAYS_INLINE void Demodulator::DemodulateSyncOn(const ComplexD* y, double* out) {
    for (int n = 0; n < kBlockSize; ++n) {
        const double xr = y[n].re, xi = y[n].im, power = xr * xr + xi * xi;
        const double gain = power != 0.0 ? kSyncLoopGain / std::sqrt(power) : 0.0;
        loop_.a[n] = gain * xi;
        loop_.b[n] = gain * xr;
        loop_.weight[n] = power != 0.0 ? -kSyncKeep / power : 0.0;
        loop_.decay[n] = power != 0.0 ? kSyncKeep : 1.0;
    }

    const auto stepOf = [&](const CarrierPhase& carrier, int n) KV_ALWAYS_INLINE_LAMBDA {
        return carrier.formAhead<9>(0.0, loop_.a[n], loop_.b[n]);
    };
    phase = runCarrierLoop(phase, loop_, stepOf);

    for (int n = 0; n < kBlockSize; ++n) {
        double s, c;
        turnSinCos(loop_.anchorSin[n], loop_.anchorCos[n], loop_.turn[n], s, c);
        const double xr = y[n].re, xi = y[n].im;
        out[n] = s * xr - c * xi;
        loop_.q[n] = s * xi + c * xr;
    }
    loop_.term[0] = (lastQ * out[0] - lastI * loop_.q[0]) * loop_.weight[0];
    for (int n = 1; n < kBlockSize; ++n)
        loop_.term[n] = (loop_.q[n - 1] * out[n] - out[n - 1] * loop_.q[n]) * loop_.weight[n];
    frequencyAccumulator = lastOfRecursion(loop_.decay, loop_.term, frequencyAccumulator, kBlockSize);
    lastI = out[kBlockSize - 1];
    lastQ = loop_.q[kBlockSize - 1];
}

void Demodulator::DemodulateSync(const ComplexD* y, double* out) {
    KV_DSP_RUN(DemodulateSyncOn(y, out));
}

} // namespace kv

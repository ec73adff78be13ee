#include "dsp/Demodulator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/Modes.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846; // 2 asin 1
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

double wrapPhase(double phi) {
    if (phi > kPi)
        phi -= 2.0 * kPi;
    if (phi < -kPi)
        phi += 2.0 * kPi;
    return phi;
}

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
void Demodulator::DemodulateFm(const ComplexD* y, double* out, double* aux) {
    for (int n = 0; n < kBlockSize; ++n) {
        const double xr = y[n].re, xi = y[n].im;
        const double power = xr * xr + xi * xi;
        out[n] = power != 0.0 ? kFmScale * (prevIm * xr - prevRe * xi) / power : 0.0;
        aux[n] = std::sqrt(power);
        prevRe = xr;
        prevIm = xi;
    }
}

void Demodulator::DemodulateAm(const ComplexD* y, double* out) {
    for (int n = 0; n < kBlockSize; ++n)
        out[n] = std::sqrt(y[n].re * y[n].re + y[n].im * y[n].im);
}

void Demodulator::DemodulateRealPart(const ComplexD* y, double* out) {
    for (int n = 0; n < kBlockSize; ++n)
        out[n] = y[n].re;
}

// C-QUAM: a carrier loop rotates the signal so that I carries the envelope (L + R) and
// Q the stereo difference, distorted by the C-QUAM encoder's normalisation. The
// correction factor g tracks |y| / I, which undoes that normalisation (times 1/2).
void Demodulator::DemodulateCquam(const ComplexD* y, double* right, double* left) {
    const double scale = prevBlockMax = blockMax;
    blockMax = 0.0;
    for (int n = 0; n < kBlockSize; ++n) {
        const double s = std::sin(phase), c = std::cos(phase);
        const double xr = y[n].re, xi = y[n].im;
        const double i = xr * c - s * xi;
        const double q = c * xi + s * xr;
        const double power = i * i + q * q;
        const double magnitude = std::sqrt(power);
        blockMax = std::max(blockMax, magnitude);

        if (scale > kCquamMinVectorScale)
            vectorPoints[n] = {std::clamp(i / scale, -1.0, 1.0), std::clamp(q / scale, -1.0, 1.0)};
        else
            vectorPoints[n] = {0.0, 0.0};

        // The step moves against Q, so the loop settles with Q = 0 and I > 0 (following Q
        // it would settle on the inverted carrier, I < 0, where the stereo correction
        // below sticks at its lower limit).
        if (power != 0.0)
            cquamStep -= kCquamLoopGain * q / magnitude;
        cquamStep -= cquamStep * kCquamStepDecay;
        cquamStep = std::clamp(cquamStep, -kCquamMaxStep, kCquamMaxStep);
        phase = wrapPhase(phase + cquamStep);

        const double ratio = i != 0.0 ? std::clamp(magnitude / i, kStereoMinRatio, kStereoMaxRatio)
                                      : 1.0;
        stereoCorrection += (ratio * 0.5 - stereoCorrection) * kStereoSmoothing;
        const double g = stereoCorrection;
        left[n] = g * (i + q);
        right[n] = g * (i - q);
        control[n] = g * (i - 2.0 * (i + q));
    }
}

// A first-order phase-locked loop: it turns phi until Q = 0, and the output is the
// in-phase component I. The accumulator smooths the phase step per sample (the tuning
// error the panel shows). A zero sample has no phase and leaves the loop alone.
void Demodulator::DemodulateSync(const ComplexD* y, double* out) {
    for (int n = 0; n < kBlockSize; ++n) {
        const double s = std::sin(phase), c = std::cos(phase);
        const double xr = y[n].re, xi = y[n].im;
        const double i = s * xr - c * xi;
        const double q = s * xi + c * xr;
        out[n] = i;
        const double power = i * i + q * q;
        if (power != 0.0) {
            const double d = (lastQ * i - lastI * q) / power;
            const double f = frequencyAccumulator - d;
            frequencyAccumulator = f - f / kSyncAccumulatorDecay;
            phase = wrapPhase(phase + kSyncLoopGain * q / std::sqrt(power));
        }
        lastI = i;
        lastQ = q;
    }
}

} // namespace kv

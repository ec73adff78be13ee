#include "dsp/Demodulator.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "dsp/Modes.h"
#include "dsp/SinCos.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;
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

// The carrier loops below need sin and cos of the phase on every sample, and the phase
// of the next sample waits for them. So the pair for a sample is the previous pair turned
// by the previous step (turnSinCos: a few multiply-adds once the step is known), and on
// every fourth step the pair the next turn starts from is sinCos of the new phase, which
// runs beside the loop instead of in it (sinCos on every step would cost more in
// throughput than its shorter chain saves). Each turn adds at most about an ulp, and the
// turned angle is the phase before its sum is rounded (and wrapped), which differs from
// the phase by at most half an ulp of pi; so the pair is never more than 4 turns from an
// exact one and stays within about 1.5e-15 of sin and cos of the phase (4e-16 typical).
class LoopPhase {
public:
    explicit LoopPhase(double phase) : phi_(phase) {
        sinCos(phi_, sin_, cos_);
        baseSin_ = sin_;
        baseCos_ = cos_;
    }

    double phase() const { return phi_; }
    double sin() const { return sin_; }
    double cos() const { return cos_; }

    void advance(double step) {
        turnSinCos(baseSin_, baseCos_, step, sin_, cos_);
        phi_ = wrapPhase(phi_ + step);
        if (++turns_ == kTurnsPerExact) {
            turns_ = 0;
            sinCos(phi_, baseSin_, baseCos_);
        } else {
            baseSin_ = sin_;
            baseCos_ = cos_;
        }
    }

private:
    static constexpr int kTurnsPerExact = 4;
    double phi_;
    double sin_, cos_;         // used for the current sample
    double baseSin_, baseCos_; // where the next turn starts
    int turns_ = 0;
};

// C-QUAM: a carrier loop rotates the signal so that I carries the envelope (L + R) and
// Q the stereo difference, distorted by the C-QUAM encoder's normalisation. The
// correction factor g tracks |y| / I, which undoes that normalisation (times 1/2).
//
// The loop state lives in locals during the block: the output arrays might alias the
// members, so the compiler would otherwise store and reload the phase on every sample,
// inside the loop's chain from one sample's phase to the next.
void Demodulator::DemodulateCquam(const ComplexD* y, double* right, double* left) {
    const double scale = prevBlockMax = blockMax;
    double maximum = 0.0, step = cquamStep, g = stereoCorrection;
    LoopPhase carrier(phase);
    for (int n = 0; n < kBlockSize; ++n) {
        const double s = carrier.sin(), c = carrier.cos();
        const double xr = y[n].re, xi = y[n].im;
        // The rotation keeps the magnitude, |I + jQ| = |y| to an ulp or two, so the
        // magnitude comes from the input, and with it the loop's gain per unit of Q: the
        // carrier loop then waits for one multiplication after Q, not for a square root
        // and a division.
        const double power = xr * xr + xi * xi;
        const double magnitude = std::sqrt(power);
        const double loopGain = power != 0.0 ? kCquamLoopGain / magnitude : 0.0;
        const double i = xr * c - s * xi;
        const double q = c * xi + s * xr;
        maximum = std::max(maximum, magnitude);

        if (scale > kCquamMinVectorScale)
            vectorPoints[n] = {std::clamp(i / scale, -1.0, 1.0), std::clamp(q / scale, -1.0, 1.0)};
        else
            vectorPoints[n] = {0.0, 0.0};

        // The step moves against Q, so the loop settles with Q = 0 and I > 0 (following Q
        // it would settle on the inverted carrier, I < 0, where the stereo correction
        // below sticks at its lower limit).
        step -= loopGain * q;
        step -= step * kCquamStepDecay;
        step = std::clamp(step, -kCquamMaxStep, kCquamMaxStep);
        carrier.advance(step);

        const double ratio = i != 0.0 ? std::clamp(magnitude / i, kStereoMinRatio, kStereoMaxRatio)
                                      : 1.0;
        g += (ratio * 0.5 - g) * kStereoSmoothing;
        left[n] = g * (i + q);
        right[n] = g * (i - q);
        control[n] = g * (i - 2.0 * (i + q));
    }
    blockMax = maximum;
    phase = carrier.phase();
    cquamStep = step;
    stereoCorrection = g;
}

// A first-order phase-locked loop: it turns phi until Q = 0, and the output is the
// in-phase component I. The accumulator smooths the phase step per sample (the tuning
// error the panel shows). A zero sample has no phase and leaves the loop alone.
// The state lives in locals during the block, as in the C-QUAM decoder.
void Demodulator::DemodulateSync(const ComplexD* y, double* out) {
    double accumulator = frequencyAccumulator, prevI = lastI, prevQ = lastQ;
    LoopPhase carrier(phase);
    for (int n = 0; n < kBlockSize; ++n) {
        const double s = carrier.sin(), c = carrier.cos();
        const double xr = y[n].re, xi = y[n].im;
        const double i = s * xr - c * xi;
        const double q = s * xi + c * xr;
        out[n] = i;
        // |I + jQ|^2 = |y|^2 to an ulp or two (the rotation keeps the magnitude): taken
        // from the input, the square root and the divisions run ahead of the loop, which
        // waits for one multiplication after Q.
        const double power = xr * xr + xi * xi;
        if (power != 0.0) {
            const double d = (prevQ * i - prevI * q) / power;
            const double f = accumulator - d;
            accumulator = f - f / kSyncAccumulatorDecay;
            carrier.advance(q * (kSyncLoopGain / std::sqrt(power)));
        }
        prevI = i;
        prevQ = q;
    }
    phase = carrier.phase();
    frequencyAccumulator = accumulator;
    lastI = prevI;
    lastQ = prevQ;
}

} // namespace kv

#include "dsp/GainControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/BlockSize.h"
#include "dsp/DcRemoval.h"
#include "dsp/Modes.h"
#include "dsp/simd/Dispatch.h"

namespace kv {
namespace {

constexpr double kOverloadPeak = 32256.0;     // peak above which the input counts as overloaded
constexpr double kOverloadMeanLevel = 16383.0; // mean |I|,|Q| above which protection cuts in
constexpr int kProtectionBuffers = 5;
constexpr double kProtectionGain = 0.004;
constexpr int kProtectionHang = 4;

constexpr int kSubBlock = 512;          // samples per AGC step
constexpr double kAgcTargetPeak = 8192.0;
constexpr double kAgcMaxGain = 4096.0;

constexpr double kDrmOutputGain = 1.2;
constexpr double kDcSmoothing = 50.0;   // output DC estimate follows 1/50 of each sample

// The magnitude of v truncated to a 16-bit sample, as the converter would deliver it:
// out-of-range values saturate at 32767 above and -32768 below (NaN counts as -32768), so
// the magnitude is at most 32767 for positive v and 32768 otherwise. Without branches, so
// that a loop over many values runs on whole vectors.
int32_t sample16Magnitude(double v) {
    const double cap = v > 0 ? 32767.0 : 32768.0;
    const double magnitude = std::fabs(v);
    return static_cast<int32_t>(magnitude < cap ? magnitude : cap); // NaN < cap is false
}

struct AgcSpeed {
    double release; // t: fraction of the way to the target per sub-block when rising
    int hang;       // h: sub-blocks the gain is held after an attack
};

AgcSpeed agcSpeed(int agcMode, int mode) {
    const bool sideband = mode == kModeUsb || mode == kModeLsb || mode == kModeCw;
    switch (agcMode) {
    case 1: return {0.1, sideband ? 30 : 5};
    case 2: return {0.002, sideband ? 200 : 50};
    default: return {0.01, sideband ? 100 : 50};
    }
}

// x[n] -= d; d += x[n] / 50 over one block of each channel, with its own estimate (the
// update written as d (1 - 1/50) + x / 50).
KV_ALWAYS_INLINE void removeOutputDcOn(double* out, double* aux, double& outDc, double& auxDc) {
    removeRunningDcTwo(out, aux, kBlockSize, outDc, auxDc, 1.0 / kDcSmoothing);
}

} // namespace

void removeOutputDc(double* out, double* aux, double& outDc, double& auxDc) {
    KV_DSP_RUN(removeOutputDcOn(out, aux, outDc, auxDc));
}

namespace {

// The largest magnitude and the energy of one sub-block, on four lanes side by side:
// lane k takes the samples k, k+4, k+8, ...; the largest of the lanes' maxima is the
// maximum exactly, and a NaN is passed over as std::max(f, a) passes it over.
using simd::v4d;

KV_ALWAYS_INLINE void measureSubBlockOn(const double* x, double& peak, double& energy) {
    v4d f = {0.0, 0.0, 0.0, 0.0}, e = f;
    for (int l = 0; l < kSubBlock; l += 4) {
        const v4d v = simd::load<v4d>(x + l);
        const v4d a = v < 0.0 ? -v : v;
        f = a > f ? a : f;
        e += v * v;
    }
    const double f01 = f[1] > f[0] ? f[1] : f[0], f23 = f[3] > f[2] ? f[3] : f[2];
    peak = f23 > f01 ? f23 : f01;
    energy = (e[0] + e[1]) + (e[2] + e[3]);
}

} // namespace

void measureSubBlock(const double* x, double& peak, double& energy) {
    KV_DSP_RUN(measureSubBlockOn(x, peak, energy));
}

namespace {

// y[l] *= from + (to - from) l / 512 across one sub-block (the division by a power of two
// is exact, so it is a multiplication).
KV_ALWAYS_INLINE void rampGainOn(double* y, double from, double to) {
    for (int l = 0; l < kSubBlock; ++l)
        y[l] *= from + (to - from) * l * (1.0 / kSubBlock);
}

void rampGain(double* y, double from, double to) {
    KV_DSP_RUN(rampGainOn(y, from, to));
}

} // namespace

void GainControl::reset() {
    gain = 0.1;
    heldGain = 1.0;
    lastTarget = 100000.0;
    hangCount = 0;
    blockNorm = 0.0;
    levelReferenceDb = 105.2;
    peak = 0.0;
    overloadState = kOverloadNone;
    holdCount = 0;
    blankerAverage = 0.0;
    outDc = 0.0;
    auxDc = 0.0;
    auxHighPass = kCquamHighPass;
    outHighPass = kCquamHighPass;
}

KV_ALWAYS_INLINE void GainControl::DetectOverloadOn(ComplexD* iq, bool protectionOn) {
    // The sum of the 4096 magnitudes is at most 4096 * 32768 = 2^27, exact in 32 bits;
    // in 32-bit lanes the loop runs on whole vectors.
    int32_t sum = 0;
    int32_t maxAbs = 0;
    for (int n = 0; n < kBlockSize; ++n) {
        const int32_t a = sample16Magnitude(iq[n].re), b = sample16Magnitude(iq[n].im);
        sum += a + b;
        maxAbs = std::max(maxAbs, std::max(a, b));
    }
    peak = maxAbs;
    overloadState = kOverloadNone;

    if (protectionOn) {
        if (peak > kOverloadPeak && static_cast<double>(sum) / kBlockSize > kOverloadMeanLevel) {
            std::fill(iq, iq + kBlockSize, ComplexD{0.0, 0.0});
            holdCount = kProtectionBuffers;
        }
        if (holdCount >= 1) {
            --holdCount;
            overloadState = kOverloadProtecting;
            hangCount = kProtectionHang;
            heldGain = gain = lastTarget = kProtectionGain;
            return;
        }
        holdCount = 0;
    }
    if (peak > kOverloadPeak)
        overloadState = kOverloadDetected;
}

void GainControl::DetectOverload(ComplexD* iq, bool protectionOn) {
    KV_DSP_RUN(DetectOverloadOn(iq, protectionOn));
}

KV_ALWAYS_INLINE void GainControl::NoiseBlankOn(ComplexD* iq) {
    double sum = 0.0;
    for (int n = 0; n < kBlockSize; ++n)
        sum += std::fabs(iq[n].re) + std::fabs(iq[n].im);
    blankerAverage = blankerAverage - blankerAverage / 64.0 + sum / 4096.0 / 64.0;
    const double limit = 2.0 * blankerAverage;
    for (int n = 0; n < kBlockSize; ++n) {
        iq[n].re = std::clamp(iq[n].re, -limit, limit);
        iq[n].im = std::clamp(iq[n].im, -limit, limit);
    }
}

void GainControl::NoiseBlank(ComplexD* iq) {
    KV_DSP_RUN(NoiseBlankOn(iq));
}

void GainControl::AgcMono(double* x, int agcMode, int mode) {
    double* targets[] = {x};
    applyAgc(x, targets, 1, agcMode, mode);
    levelReferenceDb = 105.2;
}

void GainControl::AgcStereo(double* left, double* right, const double* control, int agcMode,
                            int mode) {
    double* targets[] = {left, right};
    applyAgc(control, targets, 2, agcMode, mode);
    levelReferenceDb = 108.2;
}

void GainControl::MeasureLevel(const double* control, bool stereo) {
    constexpr int kSubBlocks = kBlockSize / kSubBlock;
    double energy = 0.0;
    for (int b = 0; b < kSubBlocks; ++b) {
        double peak = 0.0, subEnergy = 0.0;
        measureSubBlock(control + b * kSubBlock, peak, subEnergy);
        energy += subEnergy;
    }
    blockNorm = std::sqrt(energy);
    levelReferenceDb = stereo ? 108.2 : 105.2;
}

// The gain follows the peak down at once (a linear ramp across one sub-block), holds for
// `hang` sub-blocks after the last attack, then rises toward the target by `release` per
// sub-block. The gain is computed from `control` (before scaling, so control may be one
// of the targets) and applied to every target.
KV_ALWAYS_INLINE void GainControl::applyAgcOn(const double* control, double* const* targets,
                                              int targetCount, int agcMode, int mode) {
    // Peak and energy of every sub-block first, the energies in four partial sums so the
    // additions do not wait for each other; the block's energy is their sum.
    constexpr int kSubBlocks = kBlockSize / kSubBlock;
    double peaks[kSubBlocks], energies[kSubBlocks];
    double energy = 0.0;
    for (int b = 0; b < kSubBlocks; ++b) {
        measureSubBlockOn(control + b * kSubBlock, peaks[b], energies[b]);
        energy += energies[b];
    }
    blockNorm = std::sqrt(energy);

    const AgcSpeed speed = agcSpeed(agcMode, mode);
    for (int start = 0; start < kBlockSize; start += kSubBlock) {
        const double f = peaks[start / kSubBlock];
        const double subEnergy = energies[start / kSubBlock];
        const double level = std::max(f, std::sqrt(subEnergy) * 20.0 / kBlockSize);
        const double m = level > 0.0 ? std::min(kAgcTargetPeak / level, kAgcMaxGain) : kAgcMaxGain;

        double from = gain; // gain ramp across the sub-block, from -> to
        double to;
        const bool counting = hangCount >= 0 || m <= lastTarget;
        if (m <= lastTarget) { // attack: the signal has not weakened
            hangCount = speed.hang;
            to = m;
            heldGain = m;
        } else if (hangCount >= 0) { // hang
            from = to = heldGain;
        } else { // release
            to = speed.release * m + (1.0 - speed.release) * gain;
        }
        for (int k = 0; k < targetCount; ++k) rampGain(targets[k] + start, from, to);
        gain = lastTarget = to;
        if (counting)
            --hangCount;
    }
}

void GainControl::applyAgc(const double* control, double* const* targets, int targetCount,
                           int agcMode, int mode) {
    KV_DSP_RUN(applyAgcOn(control, targets, targetCount, agcMode, mode));
}

// The filter and DC states are copied to locals for the block: the arrays might alias
// the members, so the compiler would otherwise store and reload them on every sample,
// inside each sample's chain to the next.
KV_ALWAYS_INLINE void GainControl::ConditionOutputOn(double* out, double* aux, int mode) {
    if (mode == kModeDrm) {
        for (int n = 0; n < kBlockSize; ++n) {
            out[n] *= kDrmOutputGain;
            aux[n] *= kDrmOutputGain;
        }
        outDc = auxDc = 0.0;
    } else if (mode == kModeCquam) {
        filterBlocksInRuns(auxHighPass, aux, outHighPass, out);
    } else {
        removeOutputDc(out, aux, outDc, auxDc);
    }
}

void GainControl::ConditionOutput(double* out, double* aux, int mode) {
    KV_DSP_RUN(ConditionOutputOn(out, aux, mode));
}

int32_t GainControl::levelReport(double levelOffsetDb) const {
    const double norm = blockNorm > kLevelFloorNorm ? blockNorm : kLevelFloorNorm; // NaN too
    const double value = (levelReferenceDb - levelOffsetDb - 20.0 * std::log10(norm)) * 10000.0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace kv

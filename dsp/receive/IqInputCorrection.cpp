/*
 * Turns interleaved 16-bit stereo frames into complex samples, with gain, phase and a one-sample
 * delay in one path and little more than the delay in the other, and removes the running DC. The
 * caller keeps `previous` and the DC estimates between calls, so the blocks of a stream must come
 * in order. The sample loops are forced-inline bodies run through KV_DSP_RUN.
 */
#include "dsp/receive/IqInputCorrection.h"

#include <cmath>

#include "dsp/DcRemoval.h"
#include "dsp/simd/Dispatch.h"

namespace kv {

// One loop per delay variant, each reading the delayed channel from the frame before
// (the stored value for the first), so that no value carries from sample to sample and
// the loops run on whole vectors.
KV_ALWAYS_INLINE void correctCaptureOn(const int16_t* frames, int count, const IqCorrection& c,
                                       double& previous, ComplexD* iq) {
    // An empty block must leave `previous` alone: the delayed branches would read frame 0 and then
    // index before the array.
    if (count <= 0) return;
    const double phi = c.phaseDeg * kPhaseUnitRad;
    const double t = std::tan(phi);
    const double k = 1.0 / std::cos(phi);
    const double g = c.gain;
    if (c.delay == 0) {
        for (int n = 0; n < count; ++n) {
            const double L = frames[2 * n], R = frames[2 * n + 1];
            const double i = L * g;
            // With gain 1 and phase 0, t is 0 and k is 1, so the frame (100, 50) becomes {100,
            // -50}.
            iq[n] = {i, -(R * k + t * i)};
        }
    } else if (c.delay > 0) {
        const double first = g * previous;
        iq[0] = {first, -(frames[1] * k + t * first)};
        for (int n = 1; n < count; ++n) {
            const double L = frames[2 * n - 2], R = frames[2 * n + 1];
            const double i = g * L;
            iq[n] = {i, -(R * k + t * i)};
        }
        previous = frames[2 * count - 2];
    } else {
        // Q one sample late; the stored value carries +R, so Q has the sign of R here.
        const double first = frames[0] * g;
        iq[0] = {first, -(t * first + k * previous)};
        for (int n = 1; n < count; ++n) {
            const double L = frames[2 * n], delayed = -static_cast<double>(frames[2 * n - 1]);
            const double i = L * g;
            iq[n] = {i, -(t * i + k * delayed)};
        }
        previous = -static_cast<double>(frames[2 * count - 1]);
    }
}

void correctCapture(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                    ComplexD* iq) {
    KV_DSP_RUN(correctCaptureOn(frames, count, c, previous, iq));
}

KV_ALWAYS_INLINE void correctRecordedOn(const int16_t* frames, int count, const IqCorrection& c,
                                        double& previous, ComplexD* iq) {
    for (int n = 0; n < count; ++n) {
        const double L = frames[2 * n];
        if (c.delay == 0) {
            iq[n].re = L;
        } else {
            iq[n].re = c.gain * previous;
            previous = L;
        }
        iq[n].im = frames[2 * n + 1];
    }
}

void correctRecorded(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                     ComplexD* iq) {
    KV_DSP_RUN(correctRecordedOn(frames, count, c, previous, iq));
}

// A NaN or infinite gain or phase would reach every corrected sample, so it gives way to the
// neutral 1 or 0. The delay passes unchanged, as the loops test only its sign.
IqCorrection finiteCorrection(int32_t delay, double gain, double phaseDeg) {
    return {delay, std::isfinite(gain) ? gain : 1.0, std::isfinite(phaseDeg) ? phaseDeg : 0.0};
}

KV_ALWAYS_INLINE void removeInputDcOn(ComplexD* iq, int count, double& dcI, double& dcQ) {
    constexpr double kNew = 1.0 / 60.0;
    removeRunningDcComplex(iq, count, dcI, dcQ, kNew);
}

void removeInputDc(ComplexD* iq, int count, double& dcI, double& dcQ) {
    KV_DSP_RUN(removeInputDcOn(iq, count, dcI, dcQ));
}

} // namespace kv

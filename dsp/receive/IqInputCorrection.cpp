#include "dsp/receive/IqInputCorrection.h"

#include <cmath>

#include "dsp/DcRemoval.h"
#include "dsp/TargetClones.h"

namespace kv {

KV_DSP_CLONES
void correctCapture(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                    ComplexD* iq) {
    const double phi = c.phaseDeg * kPhaseUnitRad;
    const double t = std::tan(phi);
    const double k = 1.0 / std::cos(phi);
    const double g = c.gain;
    for (int n = 0; n < count; ++n) {
        const double L = frames[2 * n];
        const double R = frames[2 * n + 1];
        if (c.delay == 0) {
            iq[n].re = L * g;
            iq[n].im = -(R * k + t * iq[n].re);
        } else if (c.delay > 0) {
            iq[n].re = g * previous;
            previous = L;
            iq[n].im = -(R * k + t * iq[n].re);
        } else {
            // Q one sample late; the stored value carries +R, so Q has the sign of R here.
            iq[n].re = L * g;
            iq[n].im = -(t * iq[n].re + k * previous);
            previous = -R;
        }
    }
}

KV_DSP_CLONES
void correctRecorded(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                     ComplexD* iq) {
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

KV_DSP_CLONES
void removeInputDc(ComplexD* iq, int count, double& dcI, double& dcQ) {
    constexpr double kNew = 1.0 / 60.0;
    dcI = removeRunningDc<2>(&iq[0].re, count, dcI, kNew);
    dcQ = removeRunningDc<2>(&iq[0].im, count, dcQ, kNew);
}

} // namespace kv

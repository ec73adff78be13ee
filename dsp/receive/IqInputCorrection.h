#pragma once
// The fixed I/Q correction of the input: gain of I, phase between I and Q, and a
// one-sample delay of I (+1) or of Q (-1), for live capture and for recorded files.

#include <cstdint>

#include "dsp/ComplexD.h"

namespace kv {

// The phase setting in degrees times this gives radians. Slightly above pi/180 (by 0.13 %);
// kept so that stored phase settings keep correcting exactly as they were trimmed.
inline constexpr double kPhaseUnitRad = 0.01747722;

struct IqCorrection {
    int32_t delay = 0;    // settings iqSampleDelay: -1, 0 or +1
    double gain = 1.0;    // settings iqGain
    double phaseDeg = 0;  // settings iqPhaseDeg
};

// The correction of these settings; a gain or phase that is not a finite number corrects
// nothing instead of making every buffer not a number.
IqCorrection finiteCorrection(int32_t delay, double gain, double phaseDeg);

// Live capture: 2048 interleaved frames (L, R) into iq[0..2047]. The receiver delivers Q
// with the opposite sign, so Q = -(R k + t I) with t = tan(phi), k = 1/cos(phi), I = L g.
// `previous` is the one value both delay variants keep across buffers.
void correctCapture(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                    ComplexD* iq);

// Recorded files hold corrected I/Q already: I = L (delayed and scaled by the gain when a
// delay is set), Q = R, no phase correction and no negation.
void correctRecorded(const int16_t* frames, int count, const IqCorrection& c, double& previous,
                     ComplexD* iq);

// Input DC removal: I <- I - dI, dI <- dI 59/60 + (new I) / 60, the same for Q; the
// estimates carry over from block to block.
void removeInputDc(ComplexD* iq, int count, double& dcI, double& dcQ);

} // namespace kv

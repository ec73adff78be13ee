#pragma once
// Gain control and conditioning of the receive chain, run on every captured buffer:
// input overload detection and protection, the noise blanker, the automatic gain control
// (mono and C-QUAM stereo) with its signal-level report, and the per-mode conditioning
// of the two audio arrays before they are queued.
//
// One object holds the whole state; the audio input thread owns it and is the only
// thread that touches it. Settings fields arrive as parameters, so the block runs alone.

#include <cstdint>

#include "dsp/Biquad.h"
#include "dsp/ComplexD.h"

namespace kv {

inline constexpr int kOverloadNone = 0;
inline constexpr int kOverloadDetected = 1;
inline constexpr int kOverloadProtecting = 2;

// Level reports for a block norm below this (silence included) are made for this norm, so
// the report is always a finite number far below every weak signal, and the level trace
// can sum and average reports without overflow: norm 1e-5 reads 100 dB below norm 1.
inline constexpr double kLevelFloorNorm = 1e-5;

// The output DC removal of one block of each channel (2048 values each), with its own
// estimate: x[n] -= d; d += x[n] / 50.
void removeOutputDc(double* out, double* aux, double& outDc, double& auxDc);

// The largest magnitude (a NaN passed over) and the energy of the 512 values of one AGC
// step at x.
void measureSubBlock(const double* x, double& peak, double& energy);

class GainControl {
public:
    GainControl() { reset(); }

    // Back to the state at construction.
    void reset();

    // Overload detection on the 2048 corrected input samples. With the protection on
    // (settings `txMute` = 1), an overloaded buffer is zeroed and the AGC restarts from a
    // low gain for five buffers.
    void DetectOverload(ComplexD* iq, bool protectionOn);

    // Clips I and Q of the 2048 samples to twice the running average magnitude.
    void NoiseBlank(ComplexD* iq);

    // Gain control of one 2048-value array, in place. agcMode: settings `agcMode`
    // (1 fast, 2 slow, anything else normal; the caller skips the AGC when it is off),
    // mode: settings `mode` (the hang time is longer in USB, LSB and CW).
    void AgcMono(double* x, int agcMode, int mode);

    // C-QUAM: the gain follows `control` (2048 values, not scaled) and is applied to
    // `left` and `right` (2048 values each).
    void AgcStereo(double* left, double* right, const double* control, int agcMode, int mode);

    // AGC off: only the level, measured as the AGC measures it (sqrt(sum x^2) of the
    // 2048 values before any gain), with the mono or the stereo reference.
    void MeasureLevel(const double* control, bool stereo);

    // Final conditioning of the 2048-value arrays `out` and `aux` by mode: DRM gain, the
    // two C-QUAM high-pass filters, or DC removal.
    void ConditionOutput(double* out, double* aux, int mode);

    // The signal-level word for the level trace, in 1/10000 dB (larger means weaker):
    // trunc((reference - levelOffsetDb - 20 log10(blockNorm)) * 10000) with the reference
    // 105.2 dB after AgcMono and 108.2 dB after AgcStereo (or MeasureLevel, mono or stereo).
    // See kLevelFloorNorm.
    int32_t levelReport(double levelOffsetDb) const;

    // State, initial values in reset(). Public: the receive loop sets `gain` (1.0 with
    // the AGC off, 0.6 for the reference tone) and the panel drawing reads it with
    // `blockNorm`, `peak` and `overloadState`.
    double gain;          // g: gain at the end of the last sub-block
    double heldGain;      // H: gain kept during the hang time
    double lastTarget;    // P: target gain of the last sub-block
    int32_t hangCount;    // C: sub-blocks left before the gain may rise
    double blockNorm;     // sqrt(sum x^2) of the last block fed to the AGC or measured
    double levelReferenceDb; // 105.2 (mono) or 108.2 (stereo): set by the last AGC call
    double peak;          // largest absolute 16-bit input value of the last buffer
    int32_t overloadState; // kOverloadNone, kOverloadDetected or kOverloadProtecting
    int32_t holdCount;    // buffers of protection still to run
    double blankerAverage; // smoothed input magnitude of the noise blanker
    double outDc;         // DC estimate of `out`
    double auxDc;         // DC estimate of `aux`
    Biquad auxHighPass;   // C-QUAM high-pass 1, on `aux`
    Biquad outHighPass;   // C-QUAM high-pass 2, on `out`

private:
    void applyAgc(const double* control, double* const* targets, int targetCount, int agcMode,
                  int mode);
    // The bodies of the calls above, built for each processor (dsp/simd/Dispatch.h).
    void DetectOverloadOn(ComplexD* iq, bool protectionOn);
    void NoiseBlankOn(ComplexD* iq);
    void ConditionOutputOn(double* out, double* aux, int mode);
    void applyAgcOn(const double* control, double* const* targets, int targetCount, int agcMode,
                    int mode);
};

} // namespace kv

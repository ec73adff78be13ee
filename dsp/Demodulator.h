#pragma once
// The demodulators: turn the 2048 complex baseband samples of one block (the wanted
// signal at 0 Hz) into the real audio arrays `out` and `aux`, by mode:
//   FM      frequency discriminator; aux = carrier magnitude
//   AM      envelope
//   USB, LSB, CW, DRM   real part
//   C-QAM   C-QUAM AM stereo decoder; out = right, aux = left, plus the AGC control
//           signal and the vector points of the panel's stereo display
//   UBs, LBs, AMs       synchronous detector
// The state persists across blocks and mode changes (C-QUAM and the synchronous modes
// share the carrier phase). The audio input thread owns the object.

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv {

class Demodulator {
public:
    Demodulator() { reset(); }

    // Back to the state at construction (all zero).
    void reset();

    // Demodulates y (2048 samples) by mode into out and aux (2048 values each; every
    // value is written, both are 0 for an unknown mode).
    void Demodulate(int mode, const ComplexD* y, double* out, double* aux);

    void DemodulateFm(const ComplexD* y, double* out, double* aux);
    void DemodulateAm(const ComplexD* y, double* out);
    void DemodulateRealPart(const ComplexD* y, double* out);
    void DemodulateCquam(const ComplexD* y, double* right, double* left);
    void DemodulateSync(const ComplexD* y, double* out);

    // C-QUAM outputs of the last block: the gain-control signal -g (I + 2Q), and the
    // vector points (I, Q) / previous block maximum, each component in [-1, 1].
    double control[kBlockSize];
    ComplexD vectorPoints[kBlockSize];

    // State, zero at construction.
    double prevRe, prevIm;       // FM: previous sample
    double phase;                // carrier phase, radians in [-pi, pi] (C-QUAM and sync)
    double cquamStep;            // C-QUAM carrier loop frequency step, radians per sample
    double frequencyAccumulator; // sync detector: smoothed phase error (panadapter indicator)
    double lastI, lastQ;         // sync detector: rotated carrier of the previous sample
    double stereoCorrection;     // C-QUAM stereo correction factor g
    double blockMax;             // C-QUAM largest magnitude of the current block
    double prevBlockMax;         // ... and of the previous block

private:
    // The carrier loops' work arrays: per-sample inputs computed for the whole block ahead
    // of the loop, and what the loop records for the outputs computed after it.
    struct LoopArrays {
        double a[kBlockSize], b[kBlockSize];  // the step's terms in sin and cos of the phase
        double anchorSin[kBlockSize], anchorCos[kBlockSize], turn[kBlockSize]; // the phase
        double magnitude[kBlockSize];         // C-QUAM: |y|
        double g[kBlockSize];                 // C-QUAM: the stereo correction's term, then g
        double weight[kBlockSize];            // sync: the accumulator's factor on its term
        double decay[kBlockSize];             // sync: the accumulator's decay
        double q[kBlockSize];                 // sync: Q
        double term[kBlockSize];              // sync: the accumulator's term
    };
    LoopArrays loop_;

    // The bodies of the demodulators above, built for each processor (dsp/simd/Dispatch.h).
    void DemodulateAmOn(const ComplexD* y, double* out);
    void DemodulateCquamOn(const ComplexD* y, double* right, double* left);
    void DemodulateSyncOn(const ComplexD* y, double* out);
};

} // namespace kv

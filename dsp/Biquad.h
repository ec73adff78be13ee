#pragma once
// A second-order IIR section in direct form II:
//   w0 = x - a1 w1 - a2 w2;  y = b0 w0 + b1 w1 + b2 w2;  w2 = w1; w1 = w0.

namespace kv {

struct Biquad {
    double b0, b1, b2;
    double a1, a2;
    double w1 = 0.0;
    double w2 = 0.0;

    void reset() { w1 = w2 = 0.0; }

    // The older state first: the next sample waits for one multiply-add after w1.
    double process(double x) {
        const double w0 = (x - a2 * w2) - a1 * w1;
        const double y = b0 * w0 + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = w0;
        return y;
    }
};

// Filters two blocks of kBlockSize samples in place, x1 through f1 and x2 through f2,
// the same values as process() on every sample to rounding. They go eight samples at a
// time on the block-parallel recursion of dsp/Recursion.h, the state as a pair (the last
// w and its last step): a run waits on the one before only for two multiply-adds, not for
// eight. The two channels run side by side.
void filterBlocksInRuns(Biquad& f1, double* x1, Biquad& f2, double* x2);

// The C-QUAM output high-pass: -3 dB at about 400 Hz at 48000 Hz (proportionally lower at
// the other sample rates); it removes the DC and low rumble that the stereo decoder leaves.
inline constexpr Biquad kCquamHighPass{0.963695080047, -1.92739016009, 0.963695080047,
                                       -1.92607167828, 0.928708641906};

} // namespace kv

#pragma once
// Automatic I/Q image correction: estimates the amplitude and phase mismatch of the I and
// Q paths per frequency bin from the signals themselves and removes the mirror images in
// the frequency domain. Bin n (1..2047) and its mirror 4096 - n carry the positive and
// negative frequency of the same distance from the centre.
//
// The estimates of the last 80 buffers are averaged (about 3.4 s at 48000 Hz), so the
// correction settles slowly and follows drift. The object holds 2.6 MB of history:
// allocate it on the heap. The audio input thread owns it.

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv {

class ImageCorrection {
public:
    static constexpr int kBins = kFftSize / 2; // 2048 bins with their mirrors
    static constexpr int kSlots = 80;          // buffers averaged

    ImageCorrection() { reset(); }

    // Back to the state at construction: empty histories, C1 = C2 = 0.
    void reset();

    // Updates the histories and C1, C2 from X, the 4096-bin forward transform of the
    // current zero-padded input block. Every estimate entering a history is a finite
    // number; a bin without any signal nearby is estimated as balanced.
    void UpdateImageCorrection(const ComplexD* X);

    // Corrects bins firstBin..2047 and their mirrors of X (4096 bins) in place.
    void ApplyImageCorrection(ComplexD* X, int firstBin) const;

    // history[slot][bin]: amplitude ratio a and phase error b (radians) per buffer (slot
    // by slot, so that an update writes one contiguous row).
    // Read them freely, but leave writing to the update and reset(): the averages come
    // from sums that follow the slots as the update writes them.
    double historyA[kSlots][kBins];
    double historyB[kSlots][kBins];
    int slot;                // slot written by the last update, 0..79
    ComplexD c1[kBins];      // correction coefficients per bin
    ComplexD c2[kBins];
    double lastAverageA;     // averaged a and b of the bin processed last
    double lastAverageB;

private:
    // Per-bin statistics of the current update, kept here so an update allocates nothing.
    double p_[kBins], q_[kBins], e_[kBins]; // P, Q, E of each bin
    double windowP_[kBins], windowQ_[kBins], windowE_[kBins]; // their smoothed window sums
    double chunkP_[kBins], chunkQ_[kBins], chunkE_[kBins];    // sums of 8 neighbouring bins
    // Sums of each bin's 80 history slots, kept up to date slot by slot (the new value
    // in, the one it replaces out) and summed afresh once per cycle of the slot index.
    double sumA_[kBins], sumB_[kBins];
    // The bodies of the two calls, built for each processor (dsp/simd/Dispatch.h).
    void UpdateImageCorrectionOn(const ComplexD* X);
    void ApplyImageCorrectionOn(ComplexD* X, int firstBin) const;
};

} // namespace kv

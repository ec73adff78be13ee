#pragma once
// Noise reduction on the receive chain's own spectrum: a per-bin spectral gain applied to
// the 4096 bins that leave the shift and the filter mask, before the inverse transform,
// so it costs no transform of its own and adds no delay.
//
// For every bin of the pass band (where the filter mask is within 30 dB of its peak):
//  - the power referred to the input (|Y|^2 / |H|^2, flat for white noise even on the
//    mask's slopes) is smoothed over a few buffers;
//  - the noise floor is the smallest of (a) the minimum of that smoothed power over the
//    last 8 sub-windows of about 0.375 s each (about 3 s: speech pauses, the gaps between
//    data bursts), times its bias, (b) twice the median of the smoothed power over the
//    bin's group of 32 bins (a steady carrier, which never pauses, is never taken for
//    noise because it fills only a few bins of its group) and (c) four times the 10th
//    percentile of it over the whole pass band (a strong carrier's spread, without a window
//    on the transform's block, fills all of its group; keyed, its dips would otherwise
//    be taken for the floor there);
//  - the gain is the Wiener gain of a decision-directed a-priori SNR (the previous
//    buffer's cleaned power weighs in with a time constant of 0.8 s, which is what keeps
//    the residual noise from turning into "musical" chirps), limited below by a floor set
//    by the strength, then widened (a bin takes the gain of any bin within +-2 that holds
//    signal, gain above 0.5) and smoothed (mean over +-2 bins): a narrow signal keeps its
//    main lobe whole while chance noise peaks stay where they are, and the gain's impulse
//    response stays short enough to fit the transform's zero padding. A falling gain
//    follows with the power's time constant, so a steady tone is not chopped at the
//    buffer rate.
// Bins outside the pass band are left alone (the mask has already removed them). The pass
// band is looked up in the mask every 8 buffers (0.34 s at 48000 Hz): a filter changed in
// between is followed from then on.
//
// One object per receive chain; audio input thread only. Plain data, sized once.

#include <cstdint>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"

namespace kv {

// Modes whose audio the noise reduction is for (voice and CW: AM, USB, LSB, CW, UBs,
// LBs, AMs). FM's discriminator, DRM's data and C-QUAM's stereo need the signal as it is.
bool noiseReductionApplies(int mode);

class NoiseReduction {
public:
    static constexpr double kDefaultStrength = 0.5;

    NoiseReduction();

    // Strength 0..1 (clamped): the gain floor goes from -6 dB (0) to -26 dB (1).
    void setStrength(double strength);
    double strength() const { return strength_; }

    // Forgets the noise estimate (the next buffer starts it again).
    void reset();

    // Applies the gain to `spectrum` in place: 4096 bins after the shift and the masks;
    // `mask` is the filter response they were multiplied by. `sampleRate` in Hz sets the
    // time constants (one call per 2048-sample buffer).
    void process(ComplexD* spectrum, const ComplexD* mask, int sampleRate);


private:
    static constexpr int kSubWindows = 8;
    static constexpr int kGroup = 32;
    static constexpr int kRescanBuffers = 8;

    void configure(int sampleRate);
    void findPassBand(const ComplexD* mask);
    void trackNoise();
    void computeGains();

    double strength_ = kDefaultStrength;
    double gainFloor_ = 0.0;
    int rate_ = 0;
    double smoothing_ = 0.6;  // of the input-referred power, per buffer
    double priorWeight_ = 0.95;  // decision-directed weight of the previous buffer
    int subWindowLength_ = 9;    // buffers per minimum sub-window
    int subWindowCount_ = 0;     // buffers into the current sub-window
    int ringIndex_ = 0;
    int buffersToRescan_ = 0;             // buffers until the mask is looked at again

    std::vector<int> passBand_;           // bins where the mask passes, ascending
    std::vector<int> active_;             // those with signal in this buffer
    std::vector<double> maskPower_;       // |H|^2 per bin
    std::vector<uint8_t> known_;          // 1: the bin has history
    std::vector<double> power_;           // input-referred power of this buffer
    std::vector<double> smoothed_;
    std::vector<double> currentMin_;      // minimum in the running sub-window
    std::vector<double> ringMin_;         // kSubWindows x 4096 minima of past sub-windows
    std::vector<double> ringFloor_;       // the smallest of them per bin, kept when one changes
    std::vector<double> noise_;
    std::vector<double> cleanPower_;      // last buffer's estimate of the clean power
    std::vector<double> gain_;            // the Wiener gains of this buffer
    std::vector<double> smoothedGain_;    // widened, smoothed and held: what is applied
    std::vector<double> applied_;         // the gains of the last buffer
    std::vector<double> widened_;
    std::vector<double> span_;            // a gain array laid out over the active span
    std::vector<double> groupScratch_;
    std::vector<double> bandScratch_;
};

} // namespace kv

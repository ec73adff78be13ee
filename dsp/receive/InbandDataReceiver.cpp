#include "dsp/receive/InbandDataReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dsp/simd/Dispatch.h"

namespace kv {

void InbandDataReceiver::setSampleRate(int32_t sampleRate) {
    if (sampleRate > 0) samplesPerBit_ = sampleRate / kBitRate;
}

// Smoothed level of trunc(|I|) / 4 in whole numbers: settles at 15 times the quarter
// amplitude, so only a signal above about 8192 opens the gate. (x - x/16 is computed as
// x 15/16: the same number.) A value that is not a number counts as silence; beyond 2^52
// (far above any 16-bit sample, however corrected) the level saturates.
namespace {

constexpr double kLevelDecay = 0.9375;

// trunc(|i|) / 4 in whole numbers; 0 for a value that is not a number.
inline double quarterMagnitude(double i) {
    constexpr double kLargest = 4503599627370496.0;  // 2^52, far inside the range of int64_t
    const double magnitude = std::isnan(i) ? 0.0 : std::min(std::fabs(i), kLargest);
    return static_cast<double>(static_cast<int64_t>(magnitude) / 4);
}

} // namespace

inline bool InbandDataReceiver::gate(double i) {
    level_ = (level_ + quarterMagnitude(i)) * kLevelDecay;
    return level_ > kGateLevel;
}

void InbandDataReceiver::feed(double i, const ByteSink& sink) {
    if (gate(i)) clock(i, sink);
}

namespace {

// The largest |I| of a block (a value that is not a number is passed over). Four running
// maxima side by side, so that each sample waits for the one four places back only: the
// maximum of values is the same in any order.
KV_ALWAYS_INLINE double largestMagnitudeOn(const ComplexD* iq, int count) {
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    int n = 0;
    for (; n + 4 <= count; n += 4)
        for (int lane = 0; lane < 4; ++lane) m[lane] = std::max(m[lane], std::fabs(iq[n + lane].re));
    for (; n < count; ++n) m[0] = std::max(m[0], std::fabs(iq[n].re));
    return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
}

double largestMagnitude(const ComplexD* iq, int count) {
    KV_DSP_RUN(largestMagnitudeOn(iq, count));
}

} // namespace

// Most blocks carry no data. The level is an average of a = trunc|I| / 4 with weights
// summing to 15, so it never rises above max(level, 15 max a): when that stays below the
// gate the block cannot open it, and only the level needs to follow. Its sum forgets a
// sample with the factor 15/16, so after kQuietTail samples everything older weighs
// less than 2e-17 of it: the level is then computed over the block's last kQuietTail
// samples only (from the old level scaled down by the samples skipped), within 1e-12 of
// the sample by sample value and on the same side of the gate.
// The tail goes four samples per step, L <- c^4 L + (c^4 a0 + c^3 a1 + c^2 a2 + c a3)
// with c = 15/16: the bracket is exact (whole numbers below 2^11 times powers of 15/16
// down to 16^-4), so the step rounds twice where four single steps round eight times,
// and the chain from one level to the next is one multiply-add per four samples.
void InbandDataReceiver::feedBlock(const ComplexD* iq, int count, const ByteSink& sink) {
    constexpr int kQuietTail = 640;
    const double largest = largestMagnitude(iq, count);
    const double aMax = largest < 1e9 ? static_cast<double>(static_cast<long>(largest) / 4) : 1e9;
    if (count > kQuietTail && std::max(level_, 15.0 * aMax) < kGateLevel - 1.0) {
        constexpr double c = kLevelDecay, c2 = c * c, c3 = c2 * c, c4 = c2 * c2;
        double level = level_ * std::pow(kLevelDecay, count - kQuietTail);
        int n = count - kQuietTail;
        for (; n + 4 <= count; n += 4) {
            const double a0 = quarterMagnitude(iq[n].re), a1 = quarterMagnitude(iq[n + 1].re);
            const double a2 = quarterMagnitude(iq[n + 2].re), a3 = quarterMagnitude(iq[n + 3].re);
            level = c4 * level + ((c4 * a0 + c3 * a1) + (c2 * a2 + c * a3));
        }
        level_ = level;
        for (; n < count; ++n) gate(iq[n].re);
        return;
    }
    for (int n = 0; n < count; ++n)
        if (gate(iq[n].re)) clock(iq[n].re, sink);
}

void InbandDataReceiver::clock(double i, const ByteSink& sink) {
    // Act on the sample nearest to the sampling point.
    untilSample_ -= 1.0;
    if (untilSample_ > 0.5) return;

    switch (state_) {
    case 0:
        if (i > 0.0 && sawMark_) {
            // Start edge somewhere in the last sample interval: its middle is half a
            // sample back, the middle of the start bit half a bit later.
            state_ = 1;
            untilSample_ = samplesPerBit_ / 2.0 - 0.5;
        } else {
            sawMark_ = sawMark_ || i <= 0.0;
            untilSample_ = 0.0;  // test again at the next sample
        }
        break;
    case 1:
        sawMark_ = false;
        state_ = 2;
        untilSample_ += samplesPerBit_;
        break;
    case 10:
        if (i < 0.0 && sink) sink(shift_);
        sawMark_ = i <= 0.0;
        state_ = 0;
        untilSample_ = 0.0;  // hunt from the middle of the stop bit on
        break;
    default:  // 2..9: data bits, least significant first, negative = 1
        shift_ = static_cast<uint8_t>(shift_ >> 1);
        if (i < 0.0) shift_ = static_cast<uint8_t>(shift_ | 0x80);
        ++state_;
        untilSample_ += samplesPerBit_;
        break;
    }
}

} // namespace kv

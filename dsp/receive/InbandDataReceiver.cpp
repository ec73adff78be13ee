#include "dsp/receive/InbandDataReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv {

void InbandDataReceiver::setSampleRate(int32_t sampleRate) {
    if (sampleRate > 0) samplesPerBit_ = sampleRate / kBitRate;
}

// Smoothed level of trunc(|I|) / 4 in whole numbers: settles at 15 times the quarter
// amplitude, so only a signal above about 8192 opens the gate. (x - x/16 is computed as
// x 15/16: the same number.) A value that is not a number counts as silence; beyond 2^52
// (far above any 16-bit sample, however corrected) the level saturates.
inline bool InbandDataReceiver::gate(double i) {
    constexpr double kLargest = 4503599627370496.0;  // 2^52, far inside the range of int64_t
    const double magnitude = std::isnan(i) ? 0.0 : std::min(std::fabs(i), kLargest);
    const double a = static_cast<double>(static_cast<int64_t>(magnitude) / 4);
    level_ = (level_ + a) * 0.9375;
    return level_ > kGateLevel;
}

void InbandDataReceiver::feed(double i, const ByteSink& sink) {
    if (gate(i)) clock(i, sink);
}

void InbandDataReceiver::feedBlock(const ComplexD* iq, int count, const ByteSink& sink) {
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

#include "audio/threads/OutputBlock.h"

#include <algorithm>
#include <cmath>

#include "audio/fifo_sample.h"
#include "dsp/Modes.h"

namespace kv {

bool takeOutputBlock(fifo_sample& left, fifo_sample& right, double* L, double* R) {
    std::fill(L, L + kOutputBlock, 0.0);
    std::fill(R, R + kOutputBlock, 0.0);
    if (right.queuedSnapshot() <= kOutputBlock) return false;
    // Right first: a complete right block means its left partner is queued already.
    right.get(R, kOutputBlock);
    left.get(L, kOutputBlock);
    return true;
}

double outputGain(int mode, int32_t outputLevel, double volume) {
    if (mode == kModeDrm) return 1.0;
    switch (outputLevel) {
    case 1: return volume * 4.0;
    case 2: return volume * 16.0;
    default: return 1.0;
    }
}

namespace {

// k x limited to the 16-bit range; a product that is not a number plays as silence.
double limited(double k, double x) {
    const double v = k * x;
    return std::isnan(v) ? 0.0 : std::clamp(v, -32767.0, 32767.0);
}

} // namespace

void toOutputFrames(double* L, double* R, double k, int16_t* frames) {
    for (int n = 0; n < kOutputBlock; ++n) {
        L[n] = limited(k, L[n]);
        R[n] = limited(k, R[n]);
        frames[2 * n] = static_cast<int16_t>(std::trunc(L[n]));
        frames[2 * n + 1] = static_cast<int16_t>(std::trunc(R[n]));
    }
}

bool limitLatency(fifo_sample& left, fifo_sample& right, int mode) {
    if (mode == kModeDrm || right.queuedSnapshot() <= kLatencyLimit) return false;
    double discard[kOutputBlock];
    right.get(discard, kOutputBlock);
    left.get(discard, kOutputBlock);
    return true;
}

} // namespace kv

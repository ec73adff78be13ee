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

bool limitLatency(fifo_sample& left, fifo_sample& right, int mode) {
    if (mode == kModeDrm || right.queuedSnapshot() <= kLatencyLimit) return false;
    double discard[kOutputBlock];
    right.get(discard, kOutputBlock);
    left.get(discard, kOutputBlock);
    return true;
}

} // namespace kv

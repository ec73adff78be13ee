#include "audio/threads/OutputBlock.h"

#include <algorithm>
#include <cmath>

#include "audio/fifo_sample.h"
#include "dsp/Modes.h"

namespace kv {

OutputDepth outputDepthFor(int latencyMs, int sampleRate) {
    const int ms = std::clamp(latencyMs, kMinOutputLatencyMs, kMaxOutputLatencyMs);
    const int64_t frames = static_cast<int64_t>(ms) * std::max(sampleRate, 1) / 1000;
    OutputDepth d;
    d.queuedBuffers = static_cast<int>(std::clamp<int64_t>((frames + kOutputBlock - 1) / kOutputBlock, 1, 8));
    d.fillTarget = kOutputBlock;
    d.latencyLimit = d.fillTarget + 3 * kOutputBlock;
    return d;
}

bool takeOutputBlock(fifo_sample& left, fifo_sample& right, double* L, double* R, int32_t fillTarget) {
    std::fill(L, L + kOutputBlock, 0.0);
    std::fill(R, R + kOutputBlock, 0.0);
    if (right.queuedSnapshot() < std::max(fillTarget, kOutputBlock)) return false;
    // Right first: a complete right block means its left partner is queued already.
    right.get(R, kOutputBlock);
    left.get(L, kOutputBlock);
    return true;
}

bool BacklogWatch::step(bool taken, int32_t queued) {
    if (!taken) {
        if (begun_) {
            ++underruns_;
        }
        return false;
    }
    begun_ = true;
    least_ = std::min(least_, queued);
    if (++count_ < kWindow) return false;
    const bool backlog = underruns_ == 0 && least_ >= kOutputBlock;
    count_ = 0;
    least_ = INT32_MAX;
    return backlog;
}

bool limitLatency(fifo_sample& left, fifo_sample& right, int mode, int32_t limit, bool backlog) {
    if (mode == kModeDrm) return false;
    if (right.queuedSnapshot() <= limit && !backlog) return false;
    if (right.queuedSnapshot() < kOutputBlock) return false;
    double discard[kOutputBlock];
    right.get(discard, kOutputBlock);
    left.get(discard, kOutputBlock);
    return true;
}

} // namespace kv

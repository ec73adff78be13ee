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
    d.queuedBuffers = static_cast<int>(std::clamp<int64_t>((frames + kOutputBlock - 1) / kOutputBlock, 2, 8));
    d.fillTarget = kOutputBlock;
    d.latencyLimit = d.fillTarget + 3 * kOutputBlock;
    // One block of lead at least: with less, each block comes just as the device runs
    // out of the one before (at a low rate a block is longer than the setting).
    d.leadMicros = std::max<int64_t>(kOutputBlock, frames - kOutputBlock) * 1000000 / std::max(sampleRate, 1);
    return d;
}

bool waitForBlock(bool begun, int32_t queued, int32_t fillTarget, int64_t framesAhead) {
    return begun && queued < std::max(fillTarget, kOutputBlock) && framesAhead > 0;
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

int BacklogWatch::step(bool taken, int32_t queued) {
    const bool settled = taken_ >= kWindow;
    if (!taken) {
        if (settled) ++underruns_;
        return 0;
    }
    if (!settled) ++taken_;
    least_ = std::min(least_, queued);
    if (++count_ < kWindow) return 0;
    const int blocks = underruns_ == 0 ? least_ / kOutputBlock : 0;
    count_ = 0;
    least_ = INT32_MAX;
    return blocks;
}

int limitLatency(fifo_sample& left, fifo_sample& right, int mode, int32_t limit, int backlog) {
    if (mode == kModeDrm) return 0;
    const int32_t queued = right.queuedSnapshot();
    const int blocks = std::min(std::max(queued > limit ? 1 : 0, backlog), queued / kOutputBlock);
    double discard[kOutputBlock];
    for (int i = 0; i < blocks; ++i) {
        right.get(discard, kOutputBlock);
        left.get(discard, kOutputBlock);
    }
    return blocks;
}

} // namespace kv

#pragma once
// The steps of one playback buffer, apart from the device: take a block from the two
// queues (or silence), the output conversion (dsp/OutputConversion.h), and the latency
// limit; and the depth of the output side that the "latency" setting chooses.

#include <cstdint>

#include "dsp/OutputConversion.h"

namespace kv {

class fifo_sample;

// The "latency" setting: milliseconds of audio the output side may hold ahead of the
// speaker, beyond the block the device is playing.
inline constexpr int kDefaultOutputLatencyMs = 45;
inline constexpr int kMinOutputLatencyMs = 10;
inline constexpr int kMaxOutputLatencyMs = 1000;

struct OutputDepth {
    int queuedBuffers = 8;          // playback buffers kept in the device's queue, 1..8
    int32_t fillTarget = 2049;      // right-queue values from which a block is taken
    int32_t latencyLimit = 12288;   // right-queue values above which a block is discarded
};

// The depth for `latencyMs` (held to the range above) at `sampleRate`: as many queued
// buffers as the time needs (at least one), a block taken as soon as a whole one is
// queued, and the discard level three blocks above the take: a queue that long is a
// backlog, never jitter.
OutputDepth outputDepthFor(int latencyMs, int sampleRate);

// At least `fillTarget` values on the right queue: takes 2048 values from the right queue
// into R and 2048 from the left into L, true. Otherwise L and R are silence and nothing is
// taken.
bool takeOutputBlock(fifo_sample& left, fifo_sample& right, double* L, double* R, int32_t fillTarget = 2049);

// A backlog that stays: the right queue's least fill after the take, over a window of
// buffers. A whole block that waited through the whole window could have been played a
// block earlier, so one block is dropped; after an underrun (a block played as silence
// once audio had begun) the waiting block is the margin that keeps it from coming back,
// and it stays.
class BacklogWatch {
public:
    static constexpr int kWindow = 64;  // buffers, 2.7 s at 48000 Hz

    // One buffer handled: `taken` whether a block was taken, `queued` the right queue's
    // fill after it. True when a whole block has waited through the window.
    bool step(bool taken, int32_t queued);
    int64_t underruns() const { return underruns_; }

private:
    bool begun_ = false;
    int64_t underruns_ = 0;
    int count_ = 0;
    int32_t least_ = INT32_MAX;
};

// Outside DRM, a right queue still holding more than `limit` values, or a backlog that
// `watch` saw stay, loses one block on each channel. True when a block was discarded.
bool limitLatency(fifo_sample& left, fifo_sample& right, int mode, int32_t limit = 12288,
                  bool backlog = false);

} // namespace kv

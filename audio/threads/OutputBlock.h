#pragma once
// The steps of one playback buffer, apart from the device: take a block from the two
// queues (or silence), the output conversion (dsp/OutputConversion.h), and the latency
// limit; and the depth of the output side that the "latency" setting chooses.

#include <cstdint>

#include "dsp/OutputConversion.h"

namespace kv {

class fifo_sample;

// The "latency" setting: milliseconds of audio the playback side holds ahead of the device
// (three blocks at 48000 Hz by default: two blocks of lead survive a fully loaded two-core
// machine, one did not): a block plays that long, less its own length,
// after it came, which is the time a late block has to still come in time. The playback
// buffers are as many as that needs, never fewer than two (a refilled buffer has a whole
// block's time to come back).
inline constexpr int kDefaultOutputLatencyMs = 128;
inline constexpr int kMinOutputLatencyMs = 10;
inline constexpr int kMaxOutputLatencyMs = 1000;

// The members' defaults are the deep queue the program had before the setting (eight
// buffers, a block taken only with more than one queued, the limit at six blocks).
struct OutputDepth {
    int queuedBuffers = 8;          // playback buffers kept in the device's queue
    int32_t fillTarget = 2049;      // right-queue values from which a block is taken
    int32_t latencyLimit = 12288;   // right-queue values above which a block is discarded
    int64_t leadMicros = 0;         // from a first block's coming to its playing: the time less one block, one block at least
};

// The depth for `latencyMs` (held to the range above) at `sampleRate`: as many queued
// buffers as the time needs (at least two), a block taken as soon as a whole one is
// queued, the discard level three blocks above the take (a queue that long is a backlog,
// never jitter), and the lead: the time less one block.
OutputDepth outputDepthFor(int latencyMs, int sampleRate);

// A playback buffer that is done while no whole block is queued yet: once audio has begun
// (`begun`), the worker lets it wait for the block that is due as long as the device still
// has frames to play (`framesAhead`), rather than play it as silence and leave a block
// behind for ever after. True: wait (without the lock) and look again.
bool waitForBlock(bool begun, int32_t queued, int32_t fillTarget, int64_t framesAhead);

// At least `fillTarget` values on the right queue: takes 2048 values from the right queue
// into R and 2048 from the left into L, true. Otherwise L and R are silence and nothing is
// taken.
bool takeOutputBlock(fifo_sample& left, fifo_sample& right, double* L, double* R, int32_t fillTarget = 2049);

// A backlog that stays: the right queue's least fill after the take, over a window of
// buffers. A whole block that waited through the whole window could have been played a
// block earlier, so one block is dropped. The first window after the start settles the
// two devices' phase (a start may leave blocks behind, and may play silence while the
// streams come up); after an underrun in steady play (a block played as silence) the
// waiting block is the margin that keeps the underrun from coming back, and it stays.
class BacklogWatch {
public:
    static constexpr int kWindow = 32;  // buffers, 1.4 s at 48000 Hz

    // One buffer handled: `taken` whether a block was taken, `queued` the right queue's
    // fill after it. The number of whole blocks that waited through the window (0 until a
    // window ends).
    int step(bool taken, int32_t queued);
    int64_t underruns() const { return underruns_; }

private:
    int taken_ = 0;  // blocks taken since the start, up to a window
    int64_t underruns_ = 0;
    int count_ = 0;
    int32_t least_ = INT32_MAX;
};

// Outside DRM, a right queue still holding more than `limit` values loses one block on
// each channel, and a `backlog` (the blocks a BacklogWatch saw wait) loses that many at
// once. The number of blocks discarded.
int limitLatency(fifo_sample& left, fifo_sample& right, int mode, int32_t limit = 12288, int backlog = 0);

} // namespace kv

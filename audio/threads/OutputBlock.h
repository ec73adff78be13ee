#pragma once
// The steps of one playback buffer, apart from the device: take a block from the two
// queues (or silence), the output gain, clipping, and the latency limit.

#include <cstdint>

namespace kv {

class fifo_sample;

inline constexpr int kOutputBlock = 2048;        // values per channel and buffer
inline constexpr int32_t kLatencyLimit = 12288;  // right-queue values above which a block is discarded

// More than one block on the right queue: takes 2048 values from the right queue into R
// and 2048 from the left into L, true. Otherwise L and R are silence and nothing is taken.
bool takeOutputBlock(fifo_sample& left, fifo_sample& right, double* L, double* R);

// The output gain: 1 in DRM; else by the output level setting, 1 ("1 mean") volume x 4,
// 2 ("2 high") volume x 16, anything else 1.
double outputGain(int mode, int32_t outputLevel, double volume);

// Scales by k and clips to +-32767; then the truncated 16-bit frames (L, R interleaved).
void toOutputFrames(double* L, double* R, double k, int16_t* frames);

// Outside DRM, a right queue still holding more than 12288 values loses one block on each
// channel. True when a block was discarded.
bool limitLatency(fifo_sample& left, fifo_sample& right, int mode);

} // namespace kv

#pragma once
// The steps of one playback buffer, apart from the device: take a block from the two
// queues (or silence), the output conversion (dsp/OutputConversion.h), and the latency
// limit.

#include <cstdint>

#include "dsp/OutputConversion.h"

namespace kv {

class fifo_sample;

inline constexpr int32_t kLatencyLimit = 12288;  // right-queue values above which a block is discarded

// More than one block on the right queue: takes 2048 values from the right queue into R
// and 2048 from the left into L, true. Otherwise L and R are silence and nothing is taken.
bool takeOutputBlock(fifo_sample& left, fifo_sample& right, double* L, double* R);

// Outside DRM, a right queue still holding more than 12288 values loses one block on each
// channel. True when a block was discarded.
bool limitLatency(fifo_sample& left, fifo_sample& right, int mode);

} // namespace kv

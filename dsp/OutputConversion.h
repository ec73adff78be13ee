#pragma once
// The conversion of one block of demodulated audio to what the sound device plays: the
// output gain, clipping, and the 16-bit frames. The playback thread and the batch
// demodulator share it, so a file holds exactly what the program would play.

#include <cstdint>

namespace kv {

inline constexpr int kOutputBlock = 2048; // values per channel and buffer

// The output gain: 1 in DRM; else by the output level setting, 1 ("1 mean") volume x 4,
// 2 ("2 high") volume x 16, anything else 1.
double outputGain(int mode, int32_t outputLevel, double volume);

// Scales by k and clips to +-32767 (a value that is not a number becomes 0); then the
// truncated 16-bit frames (L, R interleaved).
void toOutputFrames(double* L, double* R, double k, int16_t* frames);

} // namespace kv

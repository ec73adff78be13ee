#pragma once
// The input spectrum of the panadapter and the waterfall: two consecutive blocks, each
// under a hump of the window 1 - cos(2 pi j / 2048) (peak 2; the second block's a sample
// later, as window[2047 - j]), transformed together over 4096 points. It is made from the
// two blocks' zero-padded transforms, which the fast convolution computes anyway.

#include "dsp/ComplexD.h"

namespace kv {

// first, second: the transforms of (block, 2048 zeros) of the earlier and the later block;
// out: 4096 bins, the values of the windowed transform to rounding.
void spectrumOfTwoBlocks(const ComplexD* first, const ComplexD* second, ComplexD* out);

} // namespace kv

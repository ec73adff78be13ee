#pragma once
// The element of every FFT block, I/Q block, filter mask and feed record: one complex
// value as a pair of doubles, real part first. The layout (16 bytes, no padding) is also
// the layout of the feed records handed to the display windows.

namespace kv {

struct ComplexD {
    double re;
    double im;
};

static_assert(sizeof(ComplexD) == 16, "ComplexD must be two packed doubles");

} // namespace kv

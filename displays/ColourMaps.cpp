/*
 * Turns an intensity into a colour by piecewise integer ramps, one set per map number. Both public
 * functions clamp the intensity first, so the ramps can rely on 0 .. 255, and the output version
 * hands maps 3 .. 6 to the input version.
 */
#include "displays/ColourMaps.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The pieces nearly meet at their borders: 159 gives (248, 21, 5) and 160 gives (240, 21, 5).
Color rainbow1(int a) {
    if (a <= 31) return rgb(0, 0, 6 * a);
    if (a <= 63) return rgb(0, 6 * (a - 32), 192 - (a - 32));
    if (a <= 95) return rgb(0, 187 + 2 * (a - 64), 160);
    if (a <= 127) return rgb(4 * (a - 96), 238 - 3 * (a - 96), 160 - 3 * (a - 96));
    if (a <= 159) return rgb(124 + 4 * (a - 128), 145 - 4 * (a - 128), 67 - 2 * (a - 128));
    if (a <= 218) return rgb(240 + (a - 160) / 4, 21 + 4 * (a - 160), 5);
    return rgb(255, 255, 6 + 6 * (a - 219));
}

Color rainbow2(int a) {
    const int f = std::min(static_cast<int>(a * std::sqrt(a / 16.0)), 255);
    // Intensity 16 gives f = 16 and the colour (31, 1, 239). The test for 0 keeps red from
    // becoming -1.
    return rgb(f == 0 ? 0 : std::min(2 * f - 1, 255), f * f / 255, 255 - f);
}

} // namespace

Color waterfallColour(int map, int intensity) {
    const int a = std::clamp(intensity, 0, 255);
    const int b = std::min(3 * a / 2, 255);
    switch (map) {
    // The halves join without a jump: green and blue are 64 at 128 and 65 at 129.
    case 1: return a <= 128 ? rgb(b, a / 2, a / 2) : rgb(b, a + a / 2 - 128, a + a / 2 - 128);
    case 2: return a <= 85 ? rgb(a / 3, a, a / 3) : rgb(a + a / 3 - 85, a, a + a / 3 - 85);
    case 3: return a <= 128 ? rgb(b, b, a / 2) : rgb(b, b, a + a / 2 - 128);
    case 4: return rainbow1(a);
    case 5: return rainbow2(a);
    case 6: return rgb(a, a, a);
    default: return a <= 85 ? rgb(a / 3, a, a) : rgb(a + a / 3 - 85, a, a);
    }
}

Color outputWaterfallColour(int map, int intensity) {
    const int a = std::clamp(intensity, 0, 255);
    switch (map) {
    // Red starts at 2 for 128; at 255 the ramp would reach 256, hence the cap.
    case 0: return a <= 127 ? rgb(0, a, a + 128) : rgb(std::min(2 * a - 254, 255), a, 255);
    case 1: return a <= 127 ? rgb(a + 128, a / 2, a / 2) : rgb(255, a + a / 2 - 128, a + a / 2 - 128);
    case 2: return a <= 127 ? rgb(a, a + a / 2 + 64, a) : rgb(a, 255, a);
    case 3: case 4: case 5: case 6: return waterfallColour(map, a);
    default: return outputWaterfallColour(0, a);
    }
}

} // namespace kv

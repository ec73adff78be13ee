#pragma once
// The colour maps of the waterfalls: an intensity 0 .. 255 (values outside are clamped)
// to a colour. Seven maps by the colour setting 0 .. 6; an unknown setting uses map 0.
//
// "Rainbow&2" runs f = trunc(a * sqrt(a / 16)) through blue, red and yellow; f passes 255
// at intensity 102, so from there on f is held at 255: every intensity above 101 shows the
// map's end colour, yellow, the brightest the map has.

#include "platform/gui/GdiObjects.h"

namespace kv {

// The input waterfall's maps.
Color waterfallColour(int map, int intensity);
// The output waterfall's maps: 0 .. 2 differ (the strongest "&Blue" is white), 3 .. 6 as
// the input waterfall's.
Color outputWaterfallColour(int map, int intensity);

} // namespace kv

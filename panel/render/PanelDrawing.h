#pragma once
// Small drawing helpers shared by the front panel's painters: the panel's colours, fonts
// sized in points, shadowed text, numbers as text without allocating, and pixel values
// from doubles that may be infinite (the logarithm of a zero level) or not a number.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/gui/Canvas.h"
#include "platform/gui/GdiObjects.h"

namespace kv::render {

inline constexpr Color kFaceColor = rgb(130, 150, 150);    // button faces, read-out, dial
inline constexpr Color kFrameColor = rgb(128, 128, 128);   // column frames, slider track
inline constexpr Color kButtonTextColor = rgb(250, 250, 250);
inline constexpr Color kWhite = rgb(255, 255, 255);
inline constexpr Color kBlack = rgb(0, 0, 0);
inline constexpr Color kYellow = rgb(255, 255, 0);
inline constexpr Brush kFaceBrush{kFaceColor};
inline constexpr Brush kFrameBrush{kFrameColor};

// "Arial", normal weight, `points` high on the canvas's screen.
inline Font arialPoints(const Canvas& canvas, int points) {
    return Font{"Arial", fontHeightForPoints(points, canvas.dpiY()), 400, false};
}

// The points of a label that is `basePoints` on a panel element up to `baseExtent` pixels
// (tall or wide, as the caller measures it) and grows in step with it beyond, up to
// `maxPoints`: a maximised window on a large screen keeps its labels legible.
inline int grownPoints(int basePoints, int extent, int baseExtent, int maxPoints) {
    if (baseExtent <= 0) return basePoints;
    return std::clamp(basePoints * extent / baseExtent, basePoints, std::max(basePoints, maxPoints));
}

// A distance in pixels laid out for text of `basePoints`, for text of `points`.
inline int grownPixels(int pixels, int points, int basePoints) { return pixels * points / basePoints; }

// Text with a shadow: black at (x, y), then `color` one pixel left and one pixel up.
inline void shadowedText(Canvas& canvas, int x, int y, std::string_view text, Color color) {
    canvas.setTextColor(kBlack);
    canvas.textOut(x, y, text);
    canvas.setTextColor(color);
    canvas.textOut(x - 1, y - 1, text);
}

// A decimal number as text in a small buffer.
struct NumberText {
    char chars[16];
    int size;
    std::string_view view() const { return {chars, static_cast<size_t>(size)}; }
};
inline NumberText numberText(long long value) {
    NumberText t{};
    t.size = static_cast<int>(std::to_chars(t.chars, t.chars + sizeof t.chars, value).ptr - t.chars);
    return t;
}

// trunc(v) limited to lo .. hi; not-a-number gives lo.
inline int truncClamped(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return static_cast<int>(v);
}

// 20 log10 |x|: the level in dB of a magnitude (minus infinity for 0).
inline double decibels(double magnitude) { return 20.0 * std::log10(magnitude); }

// The S-meter's reading for a signal level: 0 .. 110, S9 at 54, +40 dB over S9 at 94.
inline int sMeterLevelFor(double signalLevel, double levelRefDb) {
    return truncClamped(decibels(signalLevel) + 14.0 + levelRefDb, 0, 110);
}

inline void line(Canvas& canvas, int x0, int y0, int x1, int y1) {
    canvas.moveTo(x0, y0);
    canvas.lineTo(x1, y1);
}

} // namespace kv::render

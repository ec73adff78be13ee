#pragma once
// Points and rectangles in window pixels: a rectangle's right and bottom edges lie outside
// it, and mouse points travel packed into 32 bits (x in the low 16 bits, y in the high 16, both signed).

#include <cstdint>

namespace kv {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;   // first column outside the rectangle
    int bottom = 0;  // first row outside the rectangle
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Strict on all four sides, as the program's hit tests are.
    bool strictlyContains(Point p) const {
        return p.x > left && p.x < right && p.y > top && p.y < bottom;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// `r` moved into `area`, and shrunk to it where it is wider or higher; unchanged when it
// fits already.
inline Rect fitInside(const Rect& r, const Rect& area) {
    const int width = r.width() < area.width() ? r.width() : area.width();
    const int height = r.height() < area.height() ? r.height() : area.height();
    auto within = [](int v, int low, int high) { return v < low ? low : v > high ? high : v; };
    const int left = within(r.left, area.left, area.right - width);
    const int top = within(r.top, area.top, area.bottom - height);
    return {left, top, left + width, top + height};
}

inline int32_t packPoint(Point p) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) |
                                static_cast<uint16_t>(p.x));
}

inline Point unpackPoint(int32_t packed) {
    auto bits = static_cast<uint32_t>(packed);
    return {static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16)};
}

// a * b / c rounded to the nearest integer (halves away from zero), in 64-bit arithmetic;
// -1 when c is 0.
inline int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t product = static_cast<int64_t>(a) * b;
    int64_t half = (c > 0 ? c : -c) / 2;
    bool negative = (product < 0) != (c < 0);
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t quotient = magnitude / (c > 0 ? c : -c);
    return static_cast<int>(negative ? -quotient : quotient);
}

} // namespace kv

#pragma once
// Colours, pens, brushes and fonts for drawing on a Canvas. They are plain values: create
// them once (a panel's pens at construction) or per drawing pass (fonts), and select them
// into a Canvas. Nothing here needs releasing.

#include <cstdint>
#include <string>

namespace kv {

struct Color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color rgb(int red, int green, int blue) {
    return {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
}

// A solid pen; width 0 and 1 both draw one-pixel lines. A null pen draws nothing.
struct Pen {
    Color color;
    int width = 0;
    bool null = false;
};

// A solid brush; a hollow brush fills nothing.
struct Brush {
    Color color;
    bool hollow = false;
};

// A font by face and height in pixels. A negative height is the character height (the em
// size), as fontHeightForPoints gives it; a positive height is the cell height (ascent plus
// descent). Weight 400 is normal, 700 bold.
struct Font {
    std::string face = "Arial";
    int height = 0;
    int weight = 400;
    bool italic = false;
};

// The height of a font of `points` points on a device with `dpiY` pixels per logical inch
// vertically: -MulDiv(points, dpiY, 72).
int fontHeightForPoints(int points, int dpiY);

// The stock objects, with their usual colours.
namespace stock {
inline constexpr Brush whiteBrush{rgb(255, 255, 255)};
inline constexpr Brush grayBrush{rgb(128, 128, 128)};
inline constexpr Brush dkGrayBrush{rgb(64, 64, 64)};
inline constexpr Brush blackBrush{rgb(0, 0, 0)};
inline constexpr Brush nullBrush{rgb(0, 0, 0), true};
inline constexpr Pen whitePen{rgb(255, 255, 255)};
inline constexpr Pen blackPen{rgb(0, 0, 0)};
inline constexpr Pen nullPen{rgb(0, 0, 0), 0, true};
} // namespace stock

// The system window colour, the background of the program's window classes.
inline constexpr Color kWindowColor = rgb(255, 255, 255);

} // namespace kv

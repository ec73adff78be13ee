#pragma once
// Plain geometry and drawing-resource data of the front panel. The painters turn these
// into canvas pens and rectangles; the model itself stays free of any toolkit type.

#include <cstdint>

namespace kv {

// A rectangle in client pixels; right and bottom are exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// A polyline buffer: capacity is the number of points the array holds.
struct PointBuffer {
    static constexpr int32_t kCapacity = 4096;
    int32_t capacity = kCapacity;
    Point points[kCapacity] = {};
};

enum class PenLine : uint8_t { Solid };

// A pen as plain data: colour (red, green, blue), width in pixels (0 = one-pixel cosmetic
// pen), line style.
struct PenSpec {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    int32_t width = 0;
    PenLine style = PenLine::Solid;
    bool operator==(const PenSpec&) const = default;
};

// Every area of the panel, computed from the client rectangle at each paint.
struct PanelLayout {
    Rect panelRect;
    Rect spectrumRect;        // panadapter
    Rect spectrumScaleRect;   // panadapter dB scale
    Rect freqAxisRect;        // frequency axis under the panadapter
    Rect freqAxisClickRect;   // upper half of the axis: click strip
    Rect filterRect;          // filter box
    Rect filterScaleRect;     // filter box dB scale
    Rect bandwidthScaleRect;  // bandwidth scale under the filter box
    Rect modeColumn1;         // modes 0 to 4
    Rect modeColumn2;         // modes 5 to 9
    Rect sMeterRect;
    Rect readoutRect;         // frequency read-out
    Rect fButtonRect;
    Rect rButtonRect;
    Rect dialRect;            // tuning dial; also the auxiliary I/Q display
    Rect buttonColumn1;       // attenuator, IF gain, antenna
    Rect buttonColumn2;       // output, tuning step, I/Q balance
    Rect volumeRect;          // volume slider
    Rect antennaIndicator;    // 10 x 10 circle at (R - 40, T + 2)
    bool operator==(const PanelLayout&) const = default;
};

// The layout for a client rectangle; a client area smaller than 600 x 400 pixels is laid
// out as if it were that large (the panel then draws beyond the window).
PanelLayout computePanelLayout(const Rect& client);

} // namespace kv

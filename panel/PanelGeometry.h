#pragma once
// The areas of the front panel and its point buffers, in the plain geometry values of the
// drawing layer (no toolkit type is involved).

#include <cstdint>

#include "platform/gui/Geometry.h"

namespace kv {

// A polyline buffer: capacity is the number of points the array holds.
struct PointBuffer {
    static constexpr int32_t kCapacity = 4096;
    int32_t capacity = kCapacity;
    Point points[kCapacity] = {};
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

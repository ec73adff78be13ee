#pragma once
// What the auxiliary display windows draw alike: their pens, the 8-point scale font, the
// sweep that fills a plot column by column like a chart recorder, the zoom bar that picks
// the part of the vertical range the plot shows, and the seconds axis below the plot.
// GUI thread only (the windows draw in their handlers).

#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/GdiObjects.h"
#include "platform/gui/Geometry.h"

namespace kv::aux {

inline constexpr Pen kCyanPen{rgb(0, 255, 255)};          // antenna 1, waterfall zoom lines
inline constexpr Pen kOrangePen{rgb(255, 64, 0)};         // antenna 2
inline constexpr Pen kPaleYellowPen{rgb(240, 255, 120)};  // sweep cursor, level zoom lines
inline constexpr Pen kGreenPen{rgb(30, 220, 120)};        // level trace and level bar
inline constexpr Pen kGreyPen{rgb(140, 140, 140)};        // grid, zoom bar column

// The scale font: 8-point "Arial" on the canvas's device.
Font scaleFont(const Canvas& canvas);

// White text on a transparent background in `font`.
void prepareScaleText(Canvas& canvas, const Font& font);

// A vertical line of `pen` from (x, top) to (x, bottom), bottom excluded.
void verticalLine(Canvas& canvas, const Pen& pen, int x, int top, int bottom);
void line(Canvas& canvas, const Pen& pen, int x0, int y0, int x1, int y1);

// The sweep position: x the current position, p the previous column drawn.
struct Sweep {
    double x = 0;
    int p = 0;
    // Starts again at the left edge when x left the plot; true when it did.
    bool restartIfOutside(const Rect& plot) {
        if (x < plot.left - 2 || x > plot.right - 2) {
            x = plot.left;
            p = plot.left;
            return true;
        }
        return false;
    }
};

// Pixels the sweep advances per block of 2048 samples so that the plot width spans
// `seconds` seconds; 0 for a rate or span that cannot give a width (damaged settings).
double sweepAdvance(const Rect& plot, int sampleRate, int seconds);

// The zoom bar left of the plot: factor z (1 = whole range) and offset o (a fraction of
// the range), anchored at the plot top (the level trace) or bottom (the waterfalls).
struct ZoomBar {
    enum class Anchor { top, bottom };
    Anchor anchor = Anchor::bottom;
    double z = 1.0;
    double o = 0.0;
    double u = 0;  // upper marker, client y
    double l = 0;  // lower marker, client y

    // The markers from z and o for a plot from `top` to `bottom`.
    void placeMarkers(int top, int bottom);
    // A press or a drag with the left button at `point`: false when it is outside the
    // mouse area; else the nearer marker follows and z, o are taken from the markers.
    bool follow(Point point, const Rect& mouseArea, int top, int bottom);
    // Background, column, marker lines and circles. `columnPen` draws the 3-pixel column
    // at client left + 40 .. 42, `linePen` the marker lines. False when the plot is lower
    // than 160 pixels (then only the background is drawn).
    bool draw(Canvas& canvas, const Rect& client, const Rect& bar, const Pen& columnPen,
              const Pen& linePen);
};

// The seconds axis in `r` with n divisions: a label every `labelInterval` ticks, "Sec" at
// `secDy` below the top. When `ticks` is given it receives the tick columns (the k-th tick
// at index k + 1, index 0 holding 0).
void drawTimeAxis(Canvas& canvas, const Rect& r, int n, int labelInterval, int secDy,
                  std::vector<int>* ticks = nullptr);

// Clamps a double to the int range that drawing can use (NaN gives `low`).
int clampToInt(double v, int low, int high);

} // namespace kv::aux

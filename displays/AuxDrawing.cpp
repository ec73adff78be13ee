/*
 * Draws scales, zoom bars and time axes with plain canvas calls, and converts between a zoom
 * setting and its two markers. placeMarkers turns z and o into u and l, follow does the reverse
 * after a mouse move, and draw places the markers anew before painting them. Client y grows
 * downwards, so u is normally the smaller value.
 */
#include "displays/AuxDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kv::aux {

Font scaleFont(const Canvas& canvas) {
    return Font{"Arial", fontHeightForPoints(8, canvas.dpiY())};
}

void prepareScaleText(Canvas& canvas, const Font& font) {
    canvas.selectFont(font);
    canvas.setTextColor(rgb(255, 255, 255));
    canvas.setBackgroundMode(BackgroundMode::transparent);
}

void line(Canvas& canvas, const Pen& pen, int x0, int y0, int x1, int y1) {
    canvas.selectPen(pen);
    canvas.moveTo(x0, y0);
    canvas.lineTo(x1, y1);
}

void verticalLine(Canvas& canvas, const Pen& pen, int x, int top, int bottom) {
    line(canvas, pen, x, top, x, bottom);
}

int clampToInt(double v, int low, int high) {
    if (!(v >= low)) return low;  // NaN included
    if (v > high) return high;
    return static_cast<int>(v);
}

double sweepAdvance(const Rect& plot, int sampleRate, int seconds) {
    // At 48000 samples a second and 10 seconds there are 234.375 blocks, so a 600-pixel plot
    // advances 2.56 pixels per block. The fraction matters: whole pixels would make the sweep
    // drift from the time axis.
    const double blocks = static_cast<double>(sampleRate) * seconds / 2048.0;
    if (!(blocks > 0)) return 0;
    return (plot.right - plot.left) / blocks;
}

// With top 0, bottom 200, z 2 and o 0.25, both anchors give u = 50 and l = 150. An offset at the
// top anchor moves the range down, at the bottom anchor up. Only the top anchor limits the markers
// to the bar.
void ZoomBar::placeMarkers(int top, int bottom) {
    const double h = bottom - top;
    if (anchor == Anchor::top) {
        u = top + h * o;
        l = u + h / z;
        u = std::min(u, l);
        u = std::clamp(u, static_cast<double>(top), static_cast<double>(bottom));
        l = std::clamp(l, static_cast<double>(top), static_cast<double>(bottom));
    } else {
        l = bottom - h * o;
        u = l - h / z;
    }
}

bool ZoomBar::follow(Point point, const Rect& area, int top, int bottom) {
    if (!area.strictlyContains(point)) return false;
    // A point below the midpoint between the markers moves the lower one; otherwise the upper one
    // moves.
    if (static_cast<int>((u + l) / 2) < point.y) l = point.y;
    else u = point.y;
    l = std::min(l, static_cast<double>(bottom));
    u = std::max(u, static_cast<double>(top));
    const double h = bottom - top;
    // Markers that meet or cross give no range: the whole range is shown.
    if (h <= 0 || l - u <= 0) {
        z = 1;
        o = 0;
        return true;
    }
    // The inverse of placeMarkers: markers at 50 and 150 in a height of 200 give z = 2 and o =
    // 0.25 for either anchor.
    z = h / (l - u);
    o = anchor == Anchor::top ? (u - top) / h : (bottom - l) / h;
    // A range within about 3 percent of the whole snaps to it, so the full view is easy to reach
    // by dragging.
    if (z < 1.03) {
        z = 1;
        o = 0;
    }
    return true;
}

bool ZoomBar::draw(Canvas& canvas, const Rect& client, const Rect& bar, const Pen& columnPen,
                   const Pen& linePen) {
    canvas.fillRect({bar.left, bar.top - 10, bar.right, bar.bottom + 10}, stock::grayBrush);
    const int h = bar.bottom - bar.top;
    if (h <= 159) return false;
    placeMarkers(bar.top, bar.bottom);
    for (int dx = 40; dx <= 42; ++dx) verticalLine(canvas, columnPen, client.left + dx, bar.top, bar.bottom);
    // The markers are doubles and may lie far outside the bar; converting one beyond int's range
    // would be undefined.
    const int uy = clampToInt(u, -32768, 32767), ly = clampToInt(l, -32768, 32767);
    line(canvas, linePen, bar.left, uy, bar.right - 1, bar.top);
    line(canvas, linePen, bar.left, ly, bar.right - 1, bar.bottom);
    canvas.selectPen(linePen);
    canvas.selectBrush(stock::whiteBrush);
    canvas.ellipse(bar.left - 3, uy - 3, bar.left + 3, uy + 3);
    canvas.ellipse(bar.left - 3, ly - 3, bar.left + 3, ly + 3);
    return true;
}

void drawTimeAxis(Canvas& canvas, const Rect& r, int n, int labelInterval, int secDy, std::vector<int>* ticks) {
    canvas.fillRect(r, stock::grayBrush);
    prepareScaleText(canvas, scaleFont(canvas));
    line(canvas, stock::whitePen, r.left, r.top, r.right, r.top);
    canvas.textOut((r.left + r.right) / 2 + 10, r.top + secDy, "Sec");
    if (ticks) ticks->assign(1, 0);
    if (n <= 0) return;
    // The step is in thousandths of a pixel, so rounding does not add up along the axis. A width
    // of 600 with n = 7 gives 85571, hence ticks at offsets 0, 85, 171 and so on to 598. Taking
    // off 1000 keeps tick n inside the right edge.
    const long long step = (static_cast<long long>(r.right - r.left) * 1000 - 1000) / n;
    if (step <= 0) return;
    for (long long k = 0; r.left * 1000LL + k * step < r.right * 1000LL; ++k) {
        const int x = static_cast<int>((r.left * 1000LL + k * step) / 1000);
        if (ticks) ticks->push_back(x);
        // labelInterval must not be 0, as it divides here.
        if (k % labelInterval != 0) {
            line(canvas, stock::whitePen, x, r.top, x, r.top + 5);
        } else {
            line(canvas, stock::whitePen, x, r.top, x, r.top + 10);
            if (x + 10 < r.right) canvas.textOut(x, r.top + 10, std::to_string(k));
        }
    }
}

} // namespace kv::aux

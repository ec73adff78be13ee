#include "displays/FirstPlacement.h"

#include <algorithm>

namespace kv {

namespace {

constexpr int kStagger = 30;

struct Side {
    Rect place;
    bool fits;   // the room there takes at least the minimum size
    long area;   // pixels of the window it keeps
};

// A window of `width` x `height` placed at (`left`, `top`), shrunk to end inside `screen`.
Side sideAt(int left, int top, int width, int height, const Rect& screen) {
    const int w = std::min(width, screen.right - left), h = std::min(height, screen.bottom - top);
    const bool fits = w >= kAuxMinimumWidth && h >= kAuxMinimumHeight;
    return {{left, top, left + w, top + h}, fits, fits ? long(w) * h : 0};
}

} // namespace

Rect placeBesideMain(const Rect& window, const Rect& main, const Rect& screen, int index) {
    const int width = window.width(), height = window.height(), step = kStagger * std::clamp(index, 0, 3);
    const int alongTop = std::clamp(main.top + step, screen.top, std::max(screen.top, screen.bottom - height));
    const int alongLeft = std::clamp(main.left + step, screen.left, std::max(screen.left, screen.right - width));
    const Side right = sideAt(std::max(main.right, screen.left), alongTop, width, height, screen);
    const Side below = sideAt(alongLeft, std::max(main.bottom, screen.top), width, height, screen);
    if (right.fits && right.area >= below.area) return right.place;
    if (below.fits) return below.place;
    return fitInside({main.left + step, main.top + step, main.left + step + width, main.top + step + height}, screen);
}

} // namespace kv

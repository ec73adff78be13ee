#pragma once
// Where a display window opens while its place is still a default one (never moved by the
// user): beside the main window, not over it. Plain geometry, screen pixels.

#include "platform/gui/Geometry.h"

namespace kv {

// The smallest window a saved place may give (a smaller one gives way to the default).
inline constexpr int kAuxMinimumWidth = 300;
inline constexpr int kAuxMinimumHeight = 200;

// `window` (only its size counts) to the right of `main`, else below it, whichever side of
// `screen` leaves the larger part of the window, shrunk to that side's room but never below
// the minimum; where neither side has that room, kept inside `screen` as close to the main
// window's corner as it goes. `index` (0..3) steps the windows 30 pixels apart along the
// side, so that windows opened together do not hide each other entirely.
Rect placeBesideMain(const Rect& window, const Rect& main, const Rect& screen, int index);

} // namespace kv

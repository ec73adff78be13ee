#pragma once
// Where the buttons of a mode or push-button column lie: `rows` buttons stacked from the
// bottom, one every column height / `pitch` pixels.

#include <cstdlib>

#include "platform/gui/Geometry.h"

namespace kv {

// Row `rows - 1 .. 0` of a column, counted from the bottom: row r is centred at
// bottom - (r + 1) H / pitch and is hit within H / (2 pitch) of its centre. -1 for a
// point between rows.
inline int rowAt(const Rect& column, int rows, int pitch, int y) {
    const int h = column.height();
    for (int r = 0; r < rows; ++r) {
        const int centre = column.bottom - (r + 1) * h / pitch;
        if (std::abs(y - centre) < h / (2 * pitch)) return r;
    }
    return -1;
}

inline int rowCentre(const Rect& column, int row, int pitch) {
    return column.bottom - (row + 1) * column.height() / pitch;
}

} // namespace kv

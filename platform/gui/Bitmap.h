#pragma once
// A copy of a window's surface as plain pixels, for checks and for saving a picture.

#include "platform/gui/GdiObjects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class Window;

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
    Color at(int x, int y) const {
        uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

// The window's surface as it is now (taken under the surface lock).
Bitmap copySurface(Window& window);
// Writes `bitmap` as a PNG file; false on failure.
bool writePng(const Bitmap& bitmap, const std::string& path);

} // namespace kv

#pragma once
// Comparing a window's picture at a device pixel ratio above 1 with its picture at 1.

#include "platform/gui/Bitmap.h"

namespace kv::test {

// Blocks of scale x scale device pixels of `scaled` that all equal their client pixel in
// `one`, and blocks that are not of one colour (finer than a pixel-doubled picture can be).
struct ScaledComparison {
    int blocks = 0, equal = 0, detailed = 0;
};

inline ScaledComparison compareScaled(const Bitmap& one, const Bitmap& scaled, int scale) {
    ScaledComparison result;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            bool equal = true, uniform = true;
            const Color first = scaled.at(x * scale, y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const Color c = scaled.at(x * scale + dx, y * scale + dy);
                    equal = equal && c == one.at(x, y);
                    uniform = uniform && c == first;
                }
            ++result.blocks;
            result.equal += equal;
            result.detailed += !uniform;
        }
    return result;
}

} // namespace kv::test

#pragma once
// Icon resources as data: a small picture written as rows of palette characters.

#include "platform/gui/GdiObjects.h"

#include <span>

namespace kv {

struct IconColor {
    char key;     // the character that stands for this colour in the rows
    Color color;
};

struct IconTemplate {
    const char* name;
    int width;
    int height;
    std::span<const IconColor> palette;  // characters not in the palette are transparent
    std::span<const char* const> rows;   // `height` rows of `width` characters
};

} // namespace kv

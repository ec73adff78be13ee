/*
 * Holds three 32 by 32 icons as text, one string for each pixel row and one character for each
 * pixel. The characters are keys into a single palette that the three drawings share, and an
 * IconTemplate at the end ties a name, the size, the palette and the rows together. Icons.cpp
 * copies these templates into its lookup table, which is how a search by name reaches them.
 */
#pragma once
// The icons of the auxiliary display windows: "SignalLevel" (a level trace with its
// antenna marks), "Waterfall" (coloured spectrum rows) and "WaterNB" (the output
// spectrum with a waveform). Only Icons.cpp includes this.

#include "platform/gui/IconTemplate.h"

namespace kv {

// A change of colour here shows in each icon that uses the key. The notes give one role for a key,
// but some keys serve twice: 'c' marks antenna 1 in the level icon and is also the scattered light
// dots of the waterfall. A new character in the rows below needs an entry here.
constexpr IconColor kAuxPalette[] = {
    {'k', rgb(128, 128, 128)},  // frame
    {'d', rgb(64, 64, 64)},     // plot background
    {'g', rgb(30, 220, 120)},   // level trace
    {'c', rgb(0, 255, 255)},    // antenna 1
    {'o', rgb(255, 64, 0)},     // antenna 2
    {'b', rgb(0, 40, 140)},     // weak signal
    {'r', rgb(230, 40, 40)},    // medium signal
    {'y', rgb(250, 240, 60)},   // strong signal
    {'w', rgb(255, 255, 233)},  // waveform
};

// Column 2 is grey down to row 12 and green from row 13, counting from 0. Rows 28 and 29 hold the
// antenna marks, which change every 7 pixels: 'o' fills columns 7 to 13, 'c' 14 to 20 and 'o' 21
// to 27, with shorter pieces of 'c' at both ends.
constexpr const char* kSignalLevelRows[] = {
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kddddddddddddddddddddddddddddddk",
    "kdkddddddddddddddddddddddddddddk",
    "kdkddddddddddddddddddddddddddddk",
    "kdkddddddddddddddddddddddddddddk",
    "kdkddddddddddddddddddddddddddddk",
    "kdkddddddddddddddddddddddddddddk",
    "kdkddddddddddddddddddddddddddddk",
    "kdkdddddddddddggdddddddddddddddk",
    "kdkdddddddddddgggddddddddddddddk",
    "kdkdddddddddddddggdddddddddddddk",
    "kdkddddddddddgdddgdddddddddddddk",
    "kdkdddddddddggddddgddddddddddgdk",
    "kdgddddddddggdddddgddddddddddgdk",
    "kdgddddddddgdddddddgddddddddgddk",
    "kdgdddddddgddddddddgddddddddgddk",
    "kdgdddddddgdddddddddgddddddddddk",
    "kdgddddddgddddddddddgddddddddddk",
    "kdgddddddgdddddddddddddddddddddk",
    "kdgggggdgddddddddddddddddddgdddk",
    "kdgggggdgddddddddddddgdddddgdddk",
    "kdgddddgdddddddddddddgddddgddddk",
    "kdgddddgddddddddddddddgggggddddk",
    "kdgdddddddddddddddddddggggdddddk",
    "kdgddddddddddddddddddddddddddddk",
    "kdgddddddddddddddddddddddddddddk",
    "kdgddddddddddddddddddddddddddddk",
    "kdgddddddddddddddddddddddddddddk",
    "kdgccccooooooocccccccoooooooccdk",
    "kdgccccooooooocccccccoooooooccdk",
    "kddddddddddddddddddddddddddddddk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// The dots follow a rule worth keeping when a row is edited: they stand 11 columns apart, and each
// row moves them 5 to the left, wrapping round. Row 2 has them at 12 and 23, row 3 at 7, 18 and
// 29, row 4 at 2, 13 and 24. The full-width signal rows cover the pattern without shifting it. In
// rows 23 and 24 the strong signal starts only at column 11.
constexpr const char* kWaterfallRows[] = {
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kddddddddddddddddddddddddddddddk",
    "kdbbbbbbbbbbcbbbbbbbbbbcbbbbbbdk",
    "kdbbbbbcbbbbbbbbbbcbbbbbbbbbbcdk",
    "kdcbbbbbbbbbbcbbbbbbbbbbcbbbbbdk",
    "kdbbbbbbcbbbbbbbbbbcbbbbbbbbbbdk",
    "kdbcbbbbbbbbbbcbbbbbbbbbbcbbbbdk",
    "kdbbbbbbbcbbbbbbbbbbcbbbbbbbbbdk",
    "kdyyyyyyyyyyyyyyyyyyyyyyyyyyyydk",
    "kdyyyyyyyyyyyyyyyyyyyyyyyyyyyydk",
    "kdbbbcbbbbbbbbbbcbbbbbbbbbbcbbdk",
    "kdbbbbbbbbbcbbbbbbbbbbcbbbbbbbdk",
    "kdbbbbcbbbbbbbbbbcbbbbbbbbbbcbdk",
    "kdbbbbbbbbbbcbbbbbbbbbbcbbbbbbdk",
    "kdbbbbbcbbbbbbbbbbcbbbbbbbbbbcdk",
    "kdcbbbbbbbbbbcbbbbbbbbbbcbbbbbdk",
    "kdbbbbbbcbbbbbbbbbbcbbbbbbbbbbdk",
    "kdbcbbbbbbbbbbcbbbbbbbbbbcbbbbdk",
    "kdrrrrrrrrrrrrrrrrrrrrrrrrrrrrdk",
    "kdbbcbbbbbbbbbbcbbbbbbbbbbcbbbdk",
    "kdbbbbbbbbcbbbbbbbbbbcbbbbbbbbdk",
    "kdbbbcbbbbbbbbbbcbbbbbbbbbbcbbdk",
    "kdbbbbbbbbbcbbbbbbbbbbcbbbbbbbdk",
    "kdbbbbcbbbbyyyyyyyyyyyyyyyyyyydk",
    "kdbbbbbbbbbyyyyyyyyyyyyyyyyyyydk",
    "kdbbbbbcbbbbbbbbbbcbbbbbbbbbbcdk",
    "kdcbbbbbbbbbbcbbbbbbbbbbcbbbbbdk",
    "kdbbbbbbcbbbbbbbbbbcbbbbbbbbbbdk",
    "kdbcbbbbbbbbbbcbbbbbbbbbbcbbbbdk",
    "kdbbbbbbbcbbbbbbbbbbcbbbbbbbbbdk",
    "kddddddddddddddddddddddddddddddk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// The waveform takes rows 5 to 10, counting from 0. Row 14 is a dashed line with a gap at every
// third column from 3 to 27, and row 20 is an unbroken one.
constexpr const char* kWaterNbRows[] = {
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kddddddddddddddddddddddddddddddk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbwwwwbbbbbbbbbwwwbbbbbbdk",
    "kdbbbbbwbbbbbbbbbbbbwbbbwbbbbbdk",
    "kdbbbbbbbbbbwbbbbbbwbbbbbwbbbbdk",
    "kdbbbbwbbbbbbwbbbbbbbbbbbbbbbbdk",
    "kdbbbwbbbbbbbbwbbbwbbbbbbbwbbbdk",
    "kdwwwbbbbbbbbbbwwwbbbbbbbbbwwwdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdrbrrbrrbrrbrrbrrbrrbrrbrrbrrdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdyyyyyyyyyyyyyyyyyyyyyyyyyyyydk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kdbbbbbbbbbbbbbbbbbbbbbbbbbbbbdk",
    "kddddddddddddddddddddddddddddddk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// The size is written by hand and has to agree with the rows: 32 strings of 32 characters each.
constexpr IconTemplate kSignalLevelIcon{"SignalLevel", 32, 32, kAuxPalette, kSignalLevelRows};
constexpr IconTemplate kWaterfallIcon{"Waterfall", 32, 32, kAuxPalette, kWaterfallRows};
constexpr IconTemplate kWaterNbIcon{"WaterNB", 32, 32, kAuxPalette, kWaterNbRows};

} // namespace kv

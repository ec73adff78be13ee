#pragma once
// What the auxiliary windows keep between runs: each window's place and whether it was
// maximized, which of them were open, the level trace's spans and rates, the waterfalls'
// time spans and colours, and the folder of the last level log. Kept in the settings
// file; the program fills it in at start and reads it back at save. GUI thread only.

#include <cstdint>

#include "settings/ProgramOptions.h"

namespace kv {

// A fresh place is the one every window has in a new settings file.
struct AuxWindowPlace {
    int32_t rect[4] = {50, 50, 800, 600};  // left, top, right, bottom, screen pixels
    uint8_t maximized = 0;
};

struct AuxWindowState {
    AuxWindowPlace levelTrace;
    AuxWindowPlace waterfall;
    AuxWindowPlace outputWaterfall;
    AuxWindowPlace scope;
    uint8_t levelTraceOpen = 0;
    uint8_t waterfallOpen = 0;
    uint8_t outputWaterfallOpen = 0;
    int32_t traceVideoBandwidthHz = 0;  // 1, 3, 10 or 30
    int32_t traceTimeSpanSec = 0;       // 5, 15, 30 or 60
    int32_t traceSwitchRateMs = 0;      // 128, 384, 1000, 3000 or 10000
    int32_t waterfallTimeSpanSec = 0;   // 5, 15, 30 or 60
    int32_t waterfallColour = 0;
    int32_t outputWaterfallColour = 0;
    char logDirectory[kFolderChars] = {};
};

} // namespace kv

// The class menus of the auxiliary display windows. Item texts are shown as they stand
// here ("&" marks the access key; odd spacing and case are the program's own).

#include "resources/Commands.h"
#include "resources/Menus.h"

namespace kv {

namespace {

// Rows run from the fastest response to the slowest, but the identifiers do not: 30 Hz is 6953 and
// 10 Hz is 6952. Map a choice by its command name, not by its row or by arithmetic. The times in
// the hints are one over the bandwidth.
constexpr MenuItemTemplate kVideoBandwidth[] = {
    {command::kVideoBandwidth30Hz, "30 Hz", "Smooths the level over about 1/30 s: follows fast fading"},
    {command::kVideoBandwidth10Hz, "10 Hz", "Smooths the level over about 1/10 s"},
    {command::kVideoBandwidth3Hz, "3 Hz", "Smooths the level over about 1/3 s"},
    {command::kVideoBandwidth1Hz, "1Hz", "Smooths the level over about 1 s: shows the slow trend"},
};

// Shared by the level trace and the waterfall, so both offer the same commands and an edit here
// changes both menus.
constexpr MenuItemTemplate kTimeSpan[] = {
    {command::kTimeSpan5s, "5 Sec", "The window spans 5 seconds"},
    {command::kTimeSpan15s, "15 Sec", "The window spans 15 seconds"},
    {command::kTimeSpan30s, "30 Sec", "The window spans 30 seconds"},
    {command::kTimeSpan60s, "60 sec", "The window spans 60 seconds"},
};

// The first two labels are rounded: 128 ms reads 0.13 and 384 ms reads 0.38. Take the exact rate
// from the command, not from the text.
constexpr MenuItemTemplate kSwitchRate[] = {
    {command::kSwitchRate128ms, "0.13 Sec", "Switches between ANT 1 and ANT 2 every 0.13 s"},
    {command::kSwitchRate384ms, "&0.38 Sec", "Switches between ANT 1 and ANT 2 every 0.38 s"},
    {command::kSwitchRate1000ms, "&1.0  Sec", "Switches between ANT 1 and ANT 2 every second"},
    {command::kSwitchRate3000ms, "&3.0 Sec", "Switches between ANT 1 and ANT 2 every 3 s"},
    {command::kSwitchRate10000ms, "10.0 Sec", "Switches between ANT 1 and ANT 2 every 10 s"},
};

// Two separate commands rather than one toggle, so the identifier alone tells which action was
// asked for.
constexpr MenuItemTemplate kLogRecorder[] = {
    {command::kLogStart, "&File record start", "Writes the level, one value per block, to a new file in radiologs"},
    {command::kLogStop, "&Stop  recording", "Ends the level file"},
};

constexpr MenuItemTemplate kColours[] = {
    {command::kColourWhite, "&White", "Shades of white"},
    {command::kColourBlue, "&Blue", "Shades of blue"},
    {command::kColourRed, "&Red", "Shades of red"},
    {command::kColourGreen, "&Green", "Shades of green"},
    {command::kColourYellow, "&Yellow", "Shades of yellow"},
    {command::kColourRainbow1, "Rainbow&1", "Weak signals dark blue, then green and red, the strongest yellow"},
    {command::kColourRainbow2, "Rainbow&2", "Weak signals blue, then red, strong ones yellow"},
};

// Of these four item tables only kTimeSpan is used by another menu; the other three can change
// without affecting the waterfalls.
constexpr PopupTemplate kSignalLevelTracePopups[] = {
    {"&Video BW", kVideoBandwidth, false, "How much the level is smoothed before it is drawn"},
    {"&Time span", kTimeSpan, false, "How much time the window shows from left to right"},
    {"&Switch rate", kSwitchRate, false, "How often the antennas are swapped to compare them (cyan ANT 1, orange ANT 2)"},
    {"&Log", kLogRecorder, false, "Records the level to a file"},
};

constexpr PopupTemplate kWaterfallPopups[] = {
    {"&Time span", kTimeSpan, false, "How much time the window shows from left to right"},
    {"&Colour", kColours, false, "The colours of the picture (in the oscilloscope: of its trace)"},
};

// Used by both WATERFALLNB and TIMESCOPECHOP, so a popup added here appears in both.
constexpr PopupTemplate kColourPopups[] = {
    {"&Colour", kColours, false, "The colours of the picture (in the oscilloscope: of its trace)"},
};

} // namespace

// A const object at namespace scope is local to its source file by default; the extern
// declarations in Menus.h make these four visible elsewhere, so that include must stay.
const MenuTemplate kSignalLevelTraceMenu{"SIGNALLEVELTRACE", kSignalLevelTracePopups};
const MenuTemplate kWaterfallMenu{"WATERFALL", kWaterfallPopups};
const MenuTemplate kWaterfallNbMenu{"WATERFALLNB", kColourPopups};
const MenuTemplate kTimeScopeMenu{"TIMESCOPECHOP", kColourPopups};

} // namespace kv
